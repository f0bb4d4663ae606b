#include "casetable.h"
#include "endpoints.h"
#include "locationquery.h"
#include "ownversion.h"
#include "publicaddress.h"
#include "requesturl.h"
#include "serviceaddress.h"
#include "updatepage.h"

#include <gtest/gtest.h>

using namespace lookups;

namespace {

// What a request to one of the three URLs puts on the wire.
struct Wire
{
    bool secure;
    std::string host;
    std::uint16_t port;
    std::string target;
};

struct AcceptedCase
{
    const char *name;
    std::u16string_view text;
    std::u16string_view base;
    std::u16string_view locationUrl;
    Wire locationWire;
};

class AcceptedAddress : public testing::TestWithParam<AcceptedCase>
{
};

TEST_P(AcceptedAddress, GivesTheBaseOfAllThreeRequests)
{
    const AcceptedCase &row = GetParam();
    const auto address = ParseServiceAddress(row.text);
    ASSERT_TRUE(address) << address.Why();
    EXPECT_EQ(*address, row.base);

    const Endpoints endpoints = EndpointsUnder(*address);
    const std::u16string location = MakeLocationUrl(endpoints.location, u"202.96.128.86");
    EXPECT_EQ(location, row.locationUrl);
    EXPECT_EQ(MakeEchoUrl(endpoints.echo, {2017, 1, 1, 0, 0, 0}),
              std::u16string(row.base) + u"/ip.asp?t=20170101000000");
    EXPECT_EQ(MakeUpdateUrl(endpoints.updateSite, u"norvatel", OwnVersionUtf16),
              std::u16string(row.base) + u"/?v=norvatel" + OwnVersionUtf16);

    const std::optional<RequestUrl> wire = ParseRequestUrl(location);
    ASSERT_TRUE(wire);
    EXPECT_EQ(wire->secure, row.locationWire.secure);
    EXPECT_EQ(wire->host, row.locationWire.host);
    EXPECT_EQ(wire->port, row.locationWire.port);
    EXPECT_EQ(wire->target, row.locationWire.target);
}

constexpr std::string_view Query = "/service/getIpInfo.php?ip=202.96.128.86";

INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedAddress,
    testing::Values(AcceptedCase{"HostAlone",
                                 u"http://geo.example.com",
                                 u"http://geo.example.com",
                                 u"http://geo.example.com/service/getIpInfo.php?ip=202.96.128.86",
                                 {false, "geo.example.com", 80, std::string(Query)}},
                    AcceptedCase{"Port",
                                 u"http://127.0.0.1:8080",
                                 u"http://127.0.0.1:8080",
                                 u"http://127.0.0.1:8080/service/getIpInfo.php?ip=202.96.128.86",
                                 {false, "127.0.0.1", 8080, std::string(Query)}},
                    AcceptedCase{"PathPrefix",
                                 u"http://geo.example.com/quellory",
                                 u"http://geo.example.com/quellory",
                                 u"http://geo.example.com/quellory/service/getIpInfo.php?ip=202.96.128.86",
                                 {false, "geo.example.com", 80, "/quellory" + std::string(Query)}},
                    AcceptedCase{"PathPrefixWithTrailingSlash",
                                 u"http://geo.example.com/quellory/v1/",
                                 u"http://geo.example.com/quellory/v1",
                                 u"http://geo.example.com/quellory/v1/service/getIpInfo.php?ip=202.96.128.86",
                                 {false, "geo.example.com", 80, "/quellory/v1" + std::string(Query)}},
                    AcceptedCase{"RootPathOnly",
                                 u"http://geo.example.com/",
                                 u"http://geo.example.com",
                                 u"http://geo.example.com/service/getIpInfo.php?ip=202.96.128.86",
                                 {false, "geo.example.com", 80, std::string(Query)}},
                    AcceptedCase{"Https",
                                 u"https://geo.example.com",
                                 u"https://geo.example.com",
                                 u"https://geo.example.com/service/getIpInfo.php?ip=202.96.128.86",
                                 {true, "geo.example.com", 443, std::string(Query)}},
                    AcceptedCase{"HttpsOnPort80",
                                 u"https://geo.example.com:80",
                                 u"https://geo.example.com:80",
                                 u"https://geo.example.com:80/service/getIpInfo.php?ip=202.96.128.86",
                                 {true, "geo.example.com", 80, std::string(Query)}},
                    // Scheme and host are case-blind and go out in lower case; the path keeps its case.
                    AcceptedCase{"UpperCaseSchemeAndHost",
                                 u"HTTPS://GEO.Example.COM:8443/Api/",
                                 u"https://geo.example.com:8443/Api",
                                 u"https://geo.example.com:8443/Api/service/getIpInfo.php?ip=202.96.128.86",
                                 {true, "geo.example.com", 8443, "/Api" + std::string(Query)}},
                    AcceptedCase{"EscapedPath",
                                 u"http://localhost:9000/geo%20lookup/~me",
                                 u"http://localhost:9000/geo%20lookup/~me",
                                 u"http://localhost:9000/geo%20lookup/~me/service/getIpInfo.php?ip=202.96.128.86",
                                 {false, "localhost", 9000, "/geo%20lookup/~me" + std::string(Query)}}),
    CaseName<AcceptedCase>);

struct RefusedCase
{
    const char *name;
    std::u16string_view text;
    std::string_view problem;
};

class RefusedAddress : public testing::TestWithParam<RefusedCase>
{
};

TEST_P(RefusedAddress, SaysWhatIsWrong)
{
    const auto address = ParseServiceAddress(GetParam().text);
    ASSERT_FALSE(address);
    EXPECT_EQ(address.Why(), GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedAddress,
    testing::Values(
        RefusedCase{"Empty", u"", "is empty"},
        RefusedCase{"NoScheme", u"geo.example.com:8080", "has no scheme: it must begin with http:// or https://"},
        RefusedCase{"Ftp", u"ftp://geo.example.com", "has a scheme other than http and https"},
        RefusedCase{"SchemeWithoutName", u"://geo.example.com", "has a scheme other than http and https"},
        RefusedCase{"NoHost", u"http://", "has no host"},
        RefusedCase{"PortWithoutHost", u"http://:8080/geo", "has no host"},
        RefusedCase{"UserAndPassword", u"http://user:secret@geo.example.com", "has a user name or password"},
        RefusedCase{"UserAlone", u"https://user@geo.example.com/", "has a user name or password"},
        RefusedCase{"Query", u"http://geo.example.com/?key=1", "has a query (\"?\")"},
        RefusedCase{"Fragment", u"http://geo.example.com/#top", "has a fragment (\"#\")"},
        RefusedCase{"SpaceInside", u"http://geo.example.com/a b", "holds a space or a control character"},
        RefusedCase{"LeadingSpace", u" http://geo.example.com", "holds a space or a control character"},
        RefusedCase{"LineBreak", u"http://geo.example.com\r\nX: 1", "holds a space or a control character"},
        RefusedCase{"NonAscii", u"http://例子.example/",
                    "holds a character outside ASCII (write a host name in its xn-- form, a path in % escapes)"},
        RefusedCase{"PortZero", u"http://geo.example.com:0", "has a port that is not a number from 1 to 65535"},
        RefusedCase{"PortTooLarge", u"http://geo.example.com:65536", "has a port that is not a number from 1 to 65535"},
        RefusedCase{"PortEmpty", u"http://geo.example.com:/", "has a port that is not a number from 1 to 65535"},
        RefusedCase{"PortNotANumber", u"http://geo.example.com:http",
                    "has a port that is not a number from 1 to 65535"},
        RefusedCase{"Ipv6", u"http://[::1]:8080",
                    "has an IPv6 address for its host: the program reaches its service over IPv4"},
        RefusedCase{"HostWithBackslash", u"http://geo\\example.com",
                    "has a host of other characters than letters, digits, \".\", \"-\" and \"_\""},
        RefusedCase{"QuoteInPath", u"http://geo.example.com/a\"b",
                    "has a path with a character that a URL cannot hold as it stands"}),
    CaseName<RefusedCase>);

} // namespace
