#include "casetable.h"
#include "clientaddress.h"
#include "databasefile.h"
#include "ip2regionsource.h"
#include "ipv4address.h"
#include "ownversion.h"
#include "serviceroutes.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace service;

namespace {

using ::PrintTo;
using namespace std::chrono_literals;

constexpr std::string_view Json = "application/json;charset=UTF-8";
const std::chrono::steady_clock::time_point Now{1h};

// Routes on a database of one block, behind a trusted proxy at 127.0.0.1, with their own limiter.
class LimitedRoutes
{
public:
    // settings gives what the routes are told besides the limit, the proxy and the package.
    explicit LimitedRoutes(RateLimit limit, RouteSettings settings = {})
        : m_database(std::make_shared<const Ip2regionSource>(
              Ip2regionSource::Load(m_folder.Write("data.db", DatabaseBytes({{0, 0xffffffff, "Land|0|0|0|0"}})))
                  .Value())),
          m_routes(m_database, m_names, WithLimit(std::move(settings), limit))
    {
    }

    ServiceResponse Respond(std::string_view method, std::string_view target, std::string_view peer = "192.0.2.10",
                            std::vector<std::pair<std::string_view, std::string_view>> headers = {},
                            std::string_view connectionClient = {})
    {
        return m_routes.Respond({method, target, peer, headers, Now, connectionClient});
    }

private:
    static RouteSettings WithLimit(RouteSettings settings, RateLimit limit)
    {
        settings.trustedProxies = {*ParseIpv4("127.0.0.1")};
        settings.packageUrl = "http://a.example/p";
        settings.rateLimit = limit;
        return settings;
    }

    ScratchFolder m_folder;
    ReloadableDatabase m_database;
    PlaceNames m_names;
    ServiceRoutes m_routes;
};

struct RefusalCase
{
    const char *name;
    std::string_view method;
    std::string_view target;
    std::string_view contentType;
    std::string_view body;
};

// The page of this version, which a case's target points into.
const std::string OwnUpdatePage = "/?v=" + OwnProductVersion;

class OverRateLimit : public testing::TestWithParam<RefusalCase>
{
};

TEST_P(OverRateLimit, AnswersAfterTheBurstWith429)
{
    LimitedRoutes routes({0.25, 2});
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(routes.Respond(GetParam().method, GetParam().target).status, 429u);
    const ServiceResponse refused = routes.Respond(GetParam().method, GetParam().target);
    EXPECT_EQ(refused.status, 429u);
    // A token every 4 s, and the burst spent at once.
    EXPECT_EQ(refused.retryAfter, 4u);
    EXPECT_EQ(refused.contentType, GetParam().contentType);
    EXPECT_EQ(refused.body, GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(Service, OverRateLimit,
                         testing::Values(RefusalCase{"Location", "GET", "/service/getIpInfo.php?ip=8.8.8.8", Json,
                                                     R"({"code":4,"data":"over max qps"})"},
                                         RefusalCase{"LocationWithoutAddress", "GET", "/service/getIpInfo.php", Json,
                                                     R"({"code":4,"data":"over max qps"})"},
                                         RefusalCase{"Echo", "GET", "/ip.asp?t=20170101000000", "", ""},
                                         RefusalCase{"UpdatePage", "GET", OwnUpdatePage, "", ""},
                                         RefusalCase{"HeadOfEcho", "HEAD", "/ip.asp", "", ""},
                                         RefusalCase{"UnknownPath", "GET", "/nothing", "", ""},
                                         RefusalCase{"OtherMethod", "POST", "/service/getIpInfo.php?ip=8.8.8.8", "",
                                                     ""}),
                         CaseName<RefusalCase>);

TEST(RateLimitKey, IsTheAddressTheEchoAnswers)
{
    LimitedRoutes routes({1, 1});
    // Behind the trusted proxy each forwarded client has a bucket of its own.
    EXPECT_EQ(routes.Respond("GET", "/ip.asp", "127.0.0.1", {{"X-Forwarded-For", "198.51.100.7"}}).status, 200u);
    EXPECT_EQ(routes.Respond("GET", "/ip.asp", "127.0.0.1", {{"X-Forwarded-For", "198.51.100.8"}}).status, 200u);
    EXPECT_EQ(routes.Respond("GET", "/ip.asp", "127.0.0.1", {{"X-Forwarded-For", "198.51.100.7"}}).status, 429u);
    // An untrusted peer names whom it likes, and stays one client.
    EXPECT_EQ(routes.Respond("GET", "/ip.asp", "192.0.2.10", {{"X-Forwarded-For", "198.51.100.9"}}).status, 200u);
    EXPECT_EQ(routes.Respond("GET", "/ip.asp", "192.0.2.10", {{"X-Forwarded-For", "198.51.100.10"}}).status, 429u);
}

// Behind our nginx example, IPv6 clients come as X-Forwarded-For entries: each /64 is a client.
TEST(RateLimitKey, CountsIpv6ClientsByTheirSlash64)
{
    LimitedRoutes routes({1, 1});
    const auto from = [&](std::string_view client) {
        return routes.Respond("GET", "/ip.asp", "127.0.0.1", {{"X-Forwarded-For", client}});
    };
    const ServiceResponse first = from("[2001:db8:1:1::7]:50000");
    EXPECT_EQ(first.status, 200u);
    EXPECT_EQ(first.body, "2001:db8:1:1::7"); // the echo answers without the port
    EXPECT_EQ(from("2001:db8:1:2::7").status, 200u);
    EXPECT_EQ(from("2001:db8:1:1::8").status, 429u); // the same /64 as the first
}

// The server names a connection's client once, as ConnectionClientKey does: its requests share the
// bucket of the same client's requests that come without the name; a trusted proxy's connection has
// none, and each client it brings is counted by its own address.
TEST(RateLimitKey, OfTheConnectionIsItsClients)
{
    LimitedRoutes routes({1, 2});
    const std::string own = ConnectionClientKey("192.0.2.10", {});
    EXPECT_EQ(routes.Respond("GET", "/ip.asp", "192.0.2.10", {}, own).status, 200u);
    EXPECT_EQ(routes.Respond("GET", "/ip.asp", "192.0.2.10").status, 200u);
    EXPECT_EQ(routes.Respond("GET", "/ip.asp", "192.0.2.10", {}, own).status, 429u);
    const std::uint32_t proxy = *ParseIpv4("127.0.0.1");
    const std::string proxied = ConnectionClientKey("127.0.0.1", {&proxy, 1});
    ASSERT_EQ(proxied, "");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(routes.Respond("GET", "/ip.asp", "127.0.0.1", {{"X-Forwarded-For", "198.51.100.7"}}, proxied).status,
                  200u);
    EXPECT_EQ(routes.Respond("GET", "/ip.asp", "127.0.0.1", {{"X-Forwarded-For", "198.51.100.8"}}, proxied).status,
              200u);
}

// A load balancer probes from few addresses, and often: its probes are never refused, and use up no
// client's share.
TEST(RateLimit, LeavesHealthProbesAlone)
{
    LimitedRoutes routes({1, 1});
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(routes.Respond("GET", "/healthz").status, 200u);
    EXPECT_EQ(routes.Respond("HEAD", "/healthz").status, 200u);
    EXPECT_EQ(routes.Respond("GET", "/ip.asp").status, 200u);
    EXPECT_EQ(routes.Respond("GET", "/ip.asp").status, 429u);
}

// The log gets one line for a client's run of refusals, named by the address the echo answers.
TEST(RateLimit, TellsOfAClientsRefusalsOnceWithTheirCount)
{
    std::ostringstream written;
    Log log(written, LogFormat::Text, [] { return std::chrono::system_clock::time_point(); });
    IncidentEpisodes refusals(log);
    RouteSettings settings;
    settings.refusals = &refusals;
    LimitedRoutes routes({1, 1}, settings);
    for (int i = 0; i < 4; ++i)
        routes.Respond("GET", "/ip.asp", "127.0.0.1", {{"X-Forwarded-For", "198.51.100.7"}});
    EXPECT_EQ(written.str(), "");
    refusals.WriteAll();
    EXPECT_EQ(written.str(), "1970-01-01T00:00:00.000Z warning client over its rate limit option=--rate-limit "
                             "client=198.51.100.7 count=3 seconds=0\n");
}

// A stopping instance fails its health probe, so that the load balancer sends it no more, and
// answers everything else as before.
TEST(Stopping, FailsTheHealthProbeAlone)
{
    std::atomic<bool> stopping = false;
    RouteSettings settings;
    settings.stopping = &stopping;
    LimitedRoutes routes({0, 1}, settings);
    EXPECT_EQ(routes.Respond("GET", "/healthz").status, 200u);
    stopping = true;
    const ServiceResponse probe = routes.Respond("GET", "/healthz");
    EXPECT_EQ(probe.status, 503u);
    EXPECT_EQ(probe.body, "stopping");
    EXPECT_EQ(routes.Respond("GET", "/ip.asp").status, 200u);
}

// Scrapes from this host are never rate-limited; without metrics to serve, the path is like any
// unknown one.
TEST(Metrics, AreServedUnlimitedToThisHost)
{
    ServiceMetrics metrics;
    RouteSettings settings;
    settings.metrics = &metrics;
    LimitedRoutes withMetrics({1, 1}, settings);
    for (const char *peer : {"127.0.0.1", "::1", "127.0.0.1", "::ffff:127.0.0.2", "127.0.0.1"}) {
        const ServiceResponse scrape = withMetrics.Respond("GET", "/metrics", peer);
        EXPECT_EQ(scrape.status, 200u) << peer;
        EXPECT_EQ(scrape.contentType, "text/plain; version=0.0.4; charset=utf-8");
    }
    EXPECT_EQ(withMetrics.Respond("HEAD", "/metrics", "127.0.0.1").status, 200u);
    LimitedRoutes without({0, 1});
    EXPECT_EQ(without.Respond("GET", "/metrics", "127.0.0.1").status, 404u);
}

struct PublicScrapeCase
{
    const char *name;
    std::string_view method;
    std::string_view peer;
    std::pair<std::string_view, std::string_view> field;
};

class PublicScrape : public testing::TestWithParam<PublicScrapeCase>
{
};

// The public, straight or through a proxy on this host, meets a path it does not know, within its
// rate limit.
TEST_P(PublicScrape, IsAnUnknownPathWithinTheRateLimit)
{
    ServiceMetrics metrics;
    RouteSettings settings;
    settings.metrics = &metrics;
    LimitedRoutes routes({1, 1}, settings);
    std::vector<std::pair<std::string_view, std::string_view>> fields;
    if (!GetParam().field.first.empty())
        fields.push_back(GetParam().field);
    EXPECT_EQ(routes.Respond(GetParam().method, "/metrics", GetParam().peer, fields).status, 404u);
    EXPECT_EQ(routes.Respond(GetParam().method, "/metrics", GetParam().peer, fields).status, 429u);
}

INSTANTIATE_TEST_SUITE_P(
    Metrics, PublicScrape,
    testing::Values(PublicScrapeCase{"OtherHost", "GET", "192.0.2.10", {}},
                    PublicScrapeCase{"OtherHostIpv6", "GET", "2001:db8::1", {}},
                    PublicScrapeCase{"ForwardedFor", "GET", "127.0.0.1", {"x-forwarded-for", "198.51.100.7"}},
                    PublicScrapeCase{"Forwarded", "GET", "127.0.0.1", {"Forwarded", "for=198.51.100.7"}},
                    PublicScrapeCase{"RealIp", "GET", "::1", {"X-Real-IP", "198.51.100.7"}},
                    PublicScrapeCase{"Via", "GET", "127.0.0.1", {"Via", "1.1 proxy"}},
                    PublicScrapeCase{"NotAGet", "POST", "127.0.0.1", {}}),
    CaseName<PublicScrapeCase>);

struct QueryLogCase
{
    const char *name;
    std::string_view target;
    std::string_view logged;
};

class QueryLog : public testing::TestWithParam<QueryLogCase>
{
};

TEST_P(QueryLog, GetsALineForEachAddressLookedUp)
{
    std::ostringstream written;
    Log log(written, LogFormat::Text, [] { return std::chrono::system_clock::time_point(); });
    RouteSettings settings;
    settings.queryLog = &log;
    LimitedRoutes routes({0, 1}, settings);
    EXPECT_EQ(routes.Respond("GET", GetParam().target).status, 200u);
    EXPECT_EQ(written.str(), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(
    Service, QueryLog,
    testing::Values(QueryLogCase{"Address", "/service/getIpInfo.php?ip=198.51.100.23",
                                 "1970-01-01T00:00:00.000Z info looked up address=198.51.100.23\n"},
                    QueryLogCase{"EscapedAddress", "/service/getIpInfo.php?ip=198.51.100.%32",
                                 "1970-01-01T00:00:00.000Z info looked up address=198.51.100.2\n"},
                    // Only what parsed as an address is written, so no request can forge a line.
                    QueryLogCase{"NotAnAddress", "/service/getIpInfo.php?ip=1.2.3.4%0Alooked%20up%205.6.7.8", ""},
                    QueryLogCase{"OtherRoute", "/ip.asp?ip=198.51.100.23", ""}),
    CaseName<QueryLogCase>);

} // namespace
