/*
 * Starts the real service and talks to it over loopback sockets, comparing the bytes it answers
 * with those expected. Suites built on SharedServiceSuite send their requests to a shared service
 * with fixed options, while tests that need other options, a signal or a reload start a
 * ServiceProcess of their own. Between them they cover the routes, connection reuse, forwarded
 * addresses, IPv6, stopping and reloading. Where a test waits for a log line or an answer before
 * its next step, that wait keeps the steps in order.
 */
#include "casetable.h"
#include "databasefile.h"
#include "httpbytes.h"
#include "onecountrydata.h"
#include "ownversion.h"
#include "rawhttpclient.h"
#include "serviceprocess.h"
#include "sharedservice.h"
#include "shippeddata.h"
#include "sitepages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using ::PrintTo;

// Given to the service as an option and to the page functions that build the expected bodies, so
// both sides must use this one value.
constexpr std::string_view PackageUrl = "http://downloads.example/quellory.tar.gz";

// One service for the suite, started without trusted proxies.
class ServiceOverLoopback : public SharedServiceSuite<ServiceOverLoopback>
{
public:
    static std::vector<std::string> Options() { return {"--package-url", std::string(PackageUrl)}; }

protected:
    // Opens a new connection for each request, so a case cannot be affected by what an earlier one
    // left on its connection.
    static RawResponse Exchange(const std::string &request)
    {
        RawHttpClient client(Service().Port());
        client.Send(request);
        return client.Receive();
    }
};

struct RouteCase
{
    const char *name;
    // The whole request as sent, so that a row can use another method or target form than Get
    // builds.
    std::string request;
    std::string_view statusLine;
    // Empty in the 404 rows, whose body is empty as well.
    std::string_view contentType;
    std::string body;
};

// Adds the parameter through WithParamInterface because the fixture already is a gtest Test;
// TestWithParam would bring in a second Test base.
class RouteOverLoopback : public ServiceOverLoopback, public testing::WithParamInterface<RouteCase>
{
};

TEST_P(RouteOverLoopback, AnswersTheseBytes)
{
    const RawResponse response = Exchange(GetParam().request);
    EXPECT_EQ(response.head, Head(GetParam().statusLine, GetParam().contentType, GetParam().body.size()));
    EXPECT_EQ(response.body, GetParam().body);
}

constexpr std::string_view Json = "application/json;charset=UTF-8";
constexpr std::string_view Html = "text/html;charset=UTF-8";
// The pages name the licence recorded beside the shipped data.
const service::DataCredit ShippedDataLicence{.licences = {"Apache-2.0"}};

INSTANTIATE_TEST_SUITE_P(
    Routes, RouteOverLoopback,
    testing::Values(
        RouteCase{"Location", Get("/service/getIpInfo.php?ip=202.96.128.86"), "HTTP/1.1 200 OK", Json,
                  R"({"code":0,"data":{"country":"中国","country_id":"CN","area":"华南","area_id":"-1",)"
                  R"("region":"广东省","region_id":"-1","city":"广州市","city_id":"2140","county":"",)"
                  R"("county_id":"-1","isp":"电信","isp_id":"-1","ip":"202.96.128.86"}})"},
        RouteCase{"InvalidAddress", Get("/service/getIpInfo.php?ip=1.2.3.04"), "HTTP/1.1 200 OK", Json,
                  R"({"code":1,"data":"invalid ip"})"},
        RouteCase{"Echo", Get("/ip.asp?t=20170101000000"), "HTTP/1.1 200 OK", "text/plain", "127.0.0.1"},
        RouteCase{"EchoIgnoresForwardedFromUntrustedPeer",
                  Get("/ip.asp?t=20170101000000", "X-Forwarded-For: 198.51.100.7\r\n"), "HTTP/1.1 200 OK", "text/plain",
                  "127.0.0.1"},
        RouteCase{"UpdatePage", Get("/?v=" + OwnProductVersion), "HTTP/1.1 200 OK", Html,
                  service::UpdatePageHtml(OwnProductVersion, PackageUrl, ShippedDataLicence)},
        RouteCase{"UpdatePageWithoutVersion", Get("/"), "HTTP/1.1 200 OK", Html,
                  service::UpdatePageHtml(std::nullopt, PackageUrl, ShippedDataLicence)},
        RouteCase{"MobilePage", Get("/android/"), "HTTP/1.1 200 OK", Html,
                  service::MobilePageHtml(PackageUrl, ShippedDataLicence)},
        RouteCase{"Health", Get("/healthz"), "HTTP/1.1 200 OK", "text/plain", std::string(HealthWithShippedData)},
        RouteCase{"UnknownPath", Get("/ip2region.db"), "HTTP/1.1 404 Not Found", "", ""},
        // As a client sends it to a proxy: the path and query in it are what is asked for.
        RouteCase{"AbsoluteFormTarget",
                  "GET http://www.quellory.com/ip.asp?t=1 HTTP/1.1\r\nHost: www.quellory.com\r\n\r\n",
                  "HTTP/1.1 200 OK", "text/plain", "127.0.0.1"},
        RouteCase{"AbsoluteFormWithQueryAlone",
                  "GET HTTP://www.quellory.com?v=" + OwnProductVersion + " HTTP/1.1\r\nHost: www.quellory.com\r\n\r\n",
                  "HTTP/1.1 200 OK", Html, service::UpdatePageHtml(OwnProductVersion, PackageUrl, ShippedDataLicence)},
        RouteCase{"OtherMethod", "POST /service/getIpInfo.php?ip=8.8.8.8 HTTP/1.1\r\nHost: a\r\n\r\n",
                  "HTTP/1.1 404 Not Found", "", ""}),
    CaseName<RouteCase>);

// The version asked about is shown on the page: whatever bytes it holds, the page stays valid UTF-8
// with no control character, and markup in it is text.
TEST_F(ServiceOverLoopback, UpdatePageShowsAnyVersionAsValidText)
{
    RawHttpClient client(Service().Port());
    // The first five escaped bytes are four control characters, since %C2%85 is the single
    // character U+0085. After the "a" come ten bytes that are not valid UTF-8, then 中 and a <b>
    // tag, both of which must survive as text.
    client.Send(Get("/?v=%01%1B%7F%C2%85a%FF%C0%AF%ED%A0%80%F4%90%80%80%E4%B8%AD%3Cb%3E"));
    const std::string body = client.Receive().body;
    // U+FFFD, the replacement character, in UTF-8.
    const std::string replacement = "\xEF\xBF\xBD";
    std::string shown;
    for (int i = 0; i < 4; ++i)
        shown += replacement; // four control characters
    shown += "a";
    // Each byte of a stray byte (1), an overlong form (2), a surrogate (3) and a code point past U+10FFFF (4).
    for (int i = 0; i < 10; ++i)
        shown += replacement;
    shown += "中&lt;b&gt;";
    // The tags on both sides pin the whole text: one replacement too many or too few and it is not
    // found.
    EXPECT_NE(body.find("<b>" + shown + "</b>"), std::string::npos) << body;
}

TEST_F(ServiceOverLoopback, KeepsTheConnectionForTheNextRequest)
{
    // All requests here go over this one connection, so each further answer shows that the service
    // left it open.
    RawHttpClient client(Service().Port());
    client.Send(Get("/healthz"));
    EXPECT_EQ(FirstLine(client.Receive().body), "ok");
    client.Send(Get("/ip.asp?t=20170101000000"));
    EXPECT_EQ(client.Receive().body, "127.0.0.1");
    // Two requests sent together are answered in their order.
    client.Send(Get("/nothing") + Get("/healthz"));
    // The 404 comes first and does not end the connection: the health answer follows on it.
    EXPECT_EQ(client.Receive().head, Head("HTTP/1.1 404 Not Found", "", 0));
    EXPECT_EQ(FirstLine(client.Receive().body), "ok");
    client.Send(Get("/healthz", "Connection: close\r\n"));
    EXPECT_EQ(client.Receive().head,
              Head("HTTP/1.1 200 OK", "text/plain", HealthWithShippedData.size(), "Connection: close\r\n"));
    EXPECT_TRUE(client.Closed());
}

// A head may come in pieces, alone or behind a whole request. The pause lets the service read the
// first piece by itself; were it to read both at once, the answers must be the same.
TEST_F(ServiceOverLoopback, AnswersAHeadThatCameInPieces)
{
    // Both passes share this connection, so the second also shows that the first left no stray
    // bytes behind.
    RawHttpClient client(Service().Port());
    const std::string health = Get("/healthz");
    for (const std::string &before : {std::string(), Get("/nothing")}) {
        // The cut falls inside the head: even the barest form, GET /healthz HTTP/1.1 with its line
        // end and blank line, has 25 bytes, so 20 cannot complete it.
        client.Send(before + health.substr(0, 20));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        client.Send(health.substr(20));
        if (!before.empty()) {
            EXPECT_EQ(client.Receive().head, Head("HTTP/1.1 404 Not Found", "", 0));
        }
        EXPECT_EQ(FirstLine(client.Receive().body), "ok");
    }
}

TEST_F(ServiceOverLoopback, ClosesAfterAnHttp10Request)
{
    RawHttpClient client(Service().Port());
    client.Send("GET /healthz HTTP/1.0\r\n\r\n");
    // The answer takes the request's version, 1.0, and has no Connection field; the close that
    // follows is the default of that version.
    EXPECT_EQ(client.Receive().head, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                         std::to_string(HealthWithShippedData.size()) + "\r\n\r\n");
    EXPECT_TRUE(client.Closed());
}

struct ForwardedCase
{
    const char *name;
    // Whole header lines, each with its line end, put into the request as they are.
    std::string fields;
    std::string_view echoed;
};

// The second template argument replaces the suite's base with a parameterised one, which gives the
// tests GetParam.
class TrustedProxyEcho : public SharedServiceSuite<TrustedProxyEcho, testing::TestWithParam<ForwardedCase>>
{
public:
    static std::vector<std::string> Options() { return {"--trusted-proxy", "127.0.0.1"}; }
};

TEST_P(TrustedProxyEcho, TakesTheRightmostUntrustedEntry)
{
    RawHttpClient client(Service().Port());
    client.Send(Get("/ip.asp?t=20170101000000", GetParam().fields));
    const RawResponse response = client.Receive();
    EXPECT_EQ(response.head, Head("HTTP/1.1 200 OK", "text/plain", GetParam().echoed.size()));
    EXPECT_EQ(response.body, GetParam().echoed);
}

INSTANTIATE_TEST_SUITE_P(
    ForwardedFor, TrustedProxyEcho,
    testing::Values(
        ForwardedCase{"NoField", "", "127.0.0.1"},
        ForwardedCase{"OneEntry", "X-Forwarded-For: 198.51.100.7\r\n", "198.51.100.7"},
        ForwardedCase{"ProxyChain", "X-Forwarded-For: 1.1.1.1, 198.51.100.7, 127.0.0.1\r\n", "198.51.100.7"},
        ForwardedCase{"TwoFields", "X-Forwarded-For: 1.1.1.1\r\nx-forwarded-for: 198.51.100.7\r\n", "198.51.100.7"},
        ForwardedCase{"NotAnAddress", "X-Forwarded-For: 198.51.100.7, <b>\r\n", "127.0.0.1"}),
    CaseName<ForwardedCase>);

// A service on an IPv6 address answers an IPv6 client with its own address, and one from an IPv4
// address on a dual-stack socket with the IPv4 form.
TEST(EchoOverIpv6, AnswersEachClientInItsAddressesForm)
{
    ServiceProcess service({"--listen", "[::]:0"});
    const std::pair<const char *, std::string_view> clients[] = {{"::1", "::1"}, {"127.0.0.1", "127.0.0.1"}};
    for (const auto &[from, echoed] : clients) {
        RawHttpClient client(service.Port(), from);
        client.Send(Get("/ip.asp?t=20170101000000"));
        EXPECT_EQ(client.Receive().body, echoed) << from;
    }
}

// The parameter is the number of the signal to send.
class StopSignal : public testing::TestWithParam<int>
{
};

TEST_P(StopSignal, EndsTheServiceWithStatusZeroWhileAConnectionIsOpen)
{
    ServiceProcess service({"--threads", "3"});
    RawHttpClient idle(service.Port());
    // A full exchange before the signal makes sure that the service has accepted the connection
    // and that it is idle, not still waiting to be taken.
    idle.Send(Get("/healthz"));
    EXPECT_EQ(FirstLine(idle.Receive().body), "ok");
    service.Signal(GetParam());
    // The client never closes its side, so the service itself must end the idle connection in
    // order to exit.
    EXPECT_TRUE(idle.Closed());
    EXPECT_EQ(service.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Service, StopSignal, testing::Values(SIGTERM, SIGINT));

// Asks over a new connection each time. The address asked about is arbitrary, since the reload
// test's data has a single range.
std::string CountryOf(const ServiceProcess &service)
{
    RawHttpClient client(service.Port());
    client.Send(Get("/service/getIpInfo.php?ip=1.2.3.4"));
    return CountryNamed(client.Receive().body);
}

TEST(ServiceReload, HangUpReadsTheFileAgainAndABrokenOneKeepsTheData)
{
    ScratchFolder folder;
    const auto file = folder.Write("data.db", OneCountryFile("First"));
    ServiceProcess service({"--data", file.string()});
    // Takes the start line off the log, so that the next line read is the one about the reload.
    EXPECT_TRUE(service.NextLogLine().starts_with("info started "));
    EXPECT_EQ(CountryOf(service), "First");

    folder.Write("data.db", OneCountryFile("Second"));
    service.Signal(SIGHUP);
    // The reload runs in the other process at its own time. Waiting for its log line before asking
    // again keeps the lookup from meeting the old data.
    EXPECT_EQ(service.NextLogLine(),
              "info reloaded data=" + file.string() + " data_format=ip2region data_ranges=1" + DataFileFields(file));
    EXPECT_EQ(CountryOf(service), "Second");

    folder.Write("data.db", "broken");
    service.Signal(SIGHUP);
    // The failure is logged with the file and the reason, and this line also marks the moment
    // after which the old data must still answer.
    EXPECT_EQ(service.NextLogLine(),
              "error reload failed, the data in use stays reason=\"" + file.string() + ": " + NoKnownFormat + '"');
    EXPECT_EQ(CountryOf(service), "Second");
    // A failed reload does not change the exit status of a later normal stop.
    EXPECT_EQ(service.Stop(), 0);
}

} // namespace
