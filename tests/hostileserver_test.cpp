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

// The request went out whole, whatever the server did after it.
void ExpectOneRequest(const LoopbackServer &server, const std::string &requestLine)
{
    const std::vector<std::string> heads = server.ReceivedHeads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_TRUE(heads[0].starts_with(requestLine)) << heads[0].substr(0, 100);
    EXPECT_TRUE(heads[0].ends_with("\r\n\r\n"));
}

// A request that takes the body gives every character of it; any other gives nothing.
void ExpectWholeBodyOrNothing(const std::optional<std::u16string> &text, bool takesBody, const HostileCase &hostile)
{
    if (!takesBody) {
        EXPECT_FALSE(text.has_value());
        return;
    }
    ASSERT_TRUE(text.has_value());
    // Compared by hand: a 16 MiB text is no failure message.
    EXPECT_TRUE(*text == DeliveredText(hostile)) << "got " << text->size() << " characters";
}

std::string CaseName(const testing::TestParamInfo<HostileCase> &info) { return info.param.name; }

// Every case of the hostile-server table, through the web request itself.
class HostileServerTest : public testing::TestWithParam<HostileCase>
{
};

TEST_P(HostileServerTest, WebRequestEndsInTimeAndDeliversOnlyAWholeBody)
{
    LoopbackServer server(GetParam().answer());
    const auto start = Clock::now();
    const std::optional<std::u16string> text = lookups::TextOf(
        lookups::FetchText(server.BaseUrl() + u"/a", lookups::BrowserUserAgent, LimitsFor(GetParam(), {})));
    EXPECT_EQ(CheckDuration(GetParam(), Clock::now() - start), "");

    ExpectWholeBodyOrNothing(text, GetParam().end == HostileEnd::DeliversBody, GetParam());
    ExpectOneRequest(server, "GET /a HTTP/1.1\r\n");
}

INSTANTIATE_TEST_SUITE_P(Matrix, HostileServerTest, testing::ValuesIn(HostileCases()), CaseName);

// The cases that show what each lookup adds: its own limits, and what it makes of a whole body.
class HostileLookupTest : public testing::TestWithParam<HostileCase>
{
};

TEST_P(HostileLookupTest, LocationQueryShowsOnlyAWholeAnswer)
{
    LoopbackServer server(GetParam().answer());
    const auto start = Clock::now();
    const lookups::LocationLookup found =
        lookups::LookUpLocation(server.BaseUrl(), u"192.0.2.7", LimitsFor(GetParam(), {}));
    EXPECT_EQ(CheckDuration(GetParam(), Clock::now() - start), "");

    if (GetParam().end != HostileEnd::DeliversBody) {
        ASSERT_FALSE(found);
        EXPECT_TRUE(std::holds_alternative<lookups::FailedRequest>(found.Error()));
    } else if (GetParam().bodyShowsLocation) {
        ASSERT_TRUE(found);
        EXPECT_EQ(found->text, LocationServiceText);
    } else {
        ASSERT_FALSE(found);
        EXPECT_TRUE(std::holds_alternative<lookups::NoData>(found.Error()));
    }
    ExpectOneRequest(server, "GET /service/getIpInfo.php?ip=192.0.2.7 HTTP/1.1\r\n");
}

TEST_P(HostileLookupTest, PublicAddressTakesOnlyAWholeAnswerWithinItsLimit)
{
    LoopbackServer server(GetParam().answer());
    const auto start = Clock::now();
    const lookups::RequestLimits limits = LimitsFor(GetParam(), lookups::EchoRequestLimits);
    const std::optional<std::u16string> address =
        lookups::FetchPublicAddress(server.BaseUrl(), {2016, 1, 25, 9, 30, 5}, limits);
    EXPECT_EQ(CheckDuration(GetParam(), Clock::now() - start), "");

    ExpectWholeBodyOrNothing(address, TakesBody(GetParam(), limits), GetParam());
    ExpectOneRequest(server, "GET /ip.asp?t=20160125093005 HTTP/1.1\r\n");
}

INSTANTIATE_TEST_SUITE_P(Layer, HostileLookupTest, testing::ValuesIn(LayerHostileCases()), CaseName);

} // namespace
