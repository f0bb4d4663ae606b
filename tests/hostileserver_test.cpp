#include "hostileanswers.h"
#include "locationquery.h"
#include "locationservice.h"
#include "publicaddress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Each case of the hostile-server table, run once through each web lookup.
class HostileServerTest : public testing::TestWithParam<std::size_t>
{
protected:
    const HostileCase &Hostile() const { return HostileCases()[GetParam()]; }

    // The request went out whole, whatever the server did after it.
    static void ExpectOneRequest(const LoopbackServer &server, const std::string &requestLine)
    {
        const std::vector<std::string> heads = server.ReceivedHeads();
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_TRUE(heads[0].starts_with(requestLine)) << heads[0].substr(0, 100);
        EXPECT_TRUE(heads[0].ends_with("\r\n\r\n"));
    }
};

TEST_P(HostileServerTest, LocationQueryEndsInTimeAndShowsOnlyAWholeAnswer)
{
    LoopbackServer server(Hostile().answer());
    const auto start = Clock::now();
    const lookups::LocationOutcome outcome =
        lookups::QueryLocation(server.BaseUrl(), u"192.0.2.7", LimitsFor(Hostile(), {}));
    EXPECT_EQ(CheckDuration(Hostile(), Clock::now() - start), "");

    const bool showsLocation = Hostile().end == HostileEnd::DeliversBody && Hostile().bodyShowsLocation;
    const lookups::LocationOutcome expected =
        showsLocation ? lookups::LocationOutcome{lookups::HasText{std::u16string(LocationServiceText)}}
                      : lookups::LocationOutcome{lookups::NoData{}};
    EXPECT_EQ(outcome, expected);
    ExpectOneRequest(server, "GET /service/getIpInfo.php?ip=192.0.2.7 HTTP/1.1\r\n");
}

TEST_P(HostileServerTest, PublicAddressEndsInTimeAndTakesOnlyAWholeAnswer)
{
    LoopbackServer server(Hostile().answer());
    const auto start = Clock::now();
    const lookups::RequestLimits limits = LimitsFor(Hostile(), lookups::EchoRequestLimits);
    const std::optional<std::u16string> address =
        lookups::FetchPublicAddress(server.BaseUrl(), {2016, 1, 25, 9, 30, 5}, limits);
    EXPECT_EQ(CheckDuration(Hostile(), Clock::now() - start), "");

    if (TakesBody(Hostile(), limits)) {
        ASSERT_TRUE(address.has_value());
        // Compared by hand: a 16 MiB text is no failure message.
        EXPECT_TRUE(*address == DeliveredText(Hostile())) << "got " << address->size() << " characters";
    } else {
        EXPECT_FALSE(address.has_value());
    }
    ExpectOneRequest(server, "GET /ip.asp?t=20160125093005 HTTP/1.1\r\n");
}

INSTANTIATE_TEST_SUITE_P(Matrix, HostileServerTest, testing::Range<std::size_t>(0, HostileCases().size()),
                         [](const testing::TestParamInfo<std::size_t> &info) {
                             return std::string(HostileCases()[info.param].name);
                         });

} // namespace
