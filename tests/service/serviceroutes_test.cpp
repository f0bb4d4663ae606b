/*
 * Hands requests built in memory straight to ServiceRoutes::Respond, with no socket or running
 * server, and checks the status, content type and body that come back. Tests that need nothing
 * special share one set of routes over the shipped data, made at the first request. Those about
 * IPv6, credits, licences or a data swap build their own database first and then the routes on it,
 * since routes answer from the database they were given. Whatever a server does before routing or
 * after it, such as leaving out a HEAD body, is therefore not seen here.
 */
#include "casetable.h"
#include "databasefile.h"
#include "ip2regionsource.h"
#include "ipv4address.h"
#include "ownversion.h"
#include "serviceroutes.h"
#include "shippeddata.h"
#include "succeeded.h"

#include <gtest/gtest.h>

using namespace service;

namespace {

// Case rows print by their names.
using ::PrintTo;

constexpr std::string_view PackageUrl = "http://downloads.example/quellory.tar.gz?a=1&b=2";

// Loads the shipped data once, at the first call, and keeps the routes for the whole run. The
// order of the statics matters: the routes are made from the database and the names, and statics
// are destroyed in reverse order, so those two are still there when the routes go.
const ServiceRoutes &Routes()
{
    static const std::shared_ptr<const LocationSource> source =
        std::make_shared<const Ip2regionSource>(Ip2regionSource::Load(QUELLORY_SERVICE_DATA).Value());
    static const ReloadableDatabase database(source, SourceDataFacts(QUELLORY_SERVICE_DATA, *source));
    static const PlaceNames names;
    static const ServiceRoutes routes(database, names, {{*ParseIpv4("127.0.0.1")}, std::string(PackageUrl), {0, 1}});
    return routes;
}

ServiceResponse Get(std::string_view target, std::string_view peer = "192.0.2.10",
                    std::vector<std::pair<std::string_view, std::string_view>> headers = {})
{
    return Routes().Respond({"GET", target, peer, std::move(headers), {}});
}

// One request and the whole answer to it. The name becomes part of the gtest name through
// CaseName, so it must be unique within the table and hold just letters, digits and underscores.
struct ExactAnswer
{
    const char *name;
    std::string_view method;
    std::string_view target;
    unsigned status;
    std::string_view contentType;
    std::string_view body;
};

class ExactRoute : public testing::TestWithParam<ExactAnswer>
{
};

TEST_P(ExactRoute, Answers)
{
    // Calls Respond itself instead of Get, because the rows bring their own method: POST and HEAD
    // are among them.
    const ServiceResponse response = Routes().Respond({GetParam().method, GetParam().target, "192.0.2.10", {}, {}});
    EXPECT_EQ(response.status, GetParam().status);
    EXPECT_EQ(response.contentType, GetParam().contentType);
    EXPECT_EQ(response.body, GetParam().body);
}

constexpr std::string_view Json = "application/json;charset=UTF-8";
// An address that cannot be read is still answered with status 200; the code 1 in the body tells
// the failure. The IPv6 test further down expects the same body.
constexpr std::string_view Invalid = R"({"code":1,"data":"invalid ip"})";
// %32%30%32 decodes to 202, so the escaped row must give the same answer as the first. The Ipv6
// row is invalid because of the data, not the form: RoutesOnTwoNetworks answers such addresses.
// AbsoluteForm is 404 here although the running service answers a request in that form, so the
// target must be cut down to its path before it gets to Respond. The 404 rows expect an empty type
// and body.
INSTANTIATE_TEST_SUITE_P(
    Service, ExactRoute,
    testing::Values(ExactAnswer{"GuangzhouTelecom", "GET", "/service/getIpInfo.php?ip=202.96.128.86", 200, Json,
                                R"({"code":0,"data":{"country":"中国","country_id":"CN","area":"华南","area_id":"-1",)"
                                R"("region":"广东省","region_id":"-1","city":"广州市","city_id":"2140","county":"",)"
                                R"("county_id":"-1","isp":"电信","isp_id":"-1","ip":"202.96.128.86"}})"},
                    ExactAnswer{"UnitedStates", "GET", "/service/getIpInfo.php?ip=8.8.8.8", 200, Json,
                                R"({"code":0,"data":{"country":"美国","country_id":"US","area":"","area_id":"-1",)"
                                R"("region":"","region_id":"-1","city":"","city_id":"-1","county":"",)"
                                R"("county_id":"-1","isp":"Level3","isp_id":"-1","ip":"8.8.8.8"}})"},
                    ExactAnswer{"LoopbackInTheDatasOwnWords", "GET", "/service/getIpInfo.php?ip=127.0.0.1", 200, Json,
                                R"({"code":0,"data":{"country":"","country_id":"XX","area":"","area_id":"-1",)"
                                R"("region":"","region_id":"-1","city":"内网IP","city_id":"-1","county":"",)"
                                R"("county_id":"-1","isp":"内网IP","isp_id":"-1","ip":"127.0.0.1"}})"},
                    ExactAnswer{"EscapedAddressIsDecoded", "GET", "/service/getIpInfo.php?x=1&ip=%32%30%32.96.128.86",
                                200, Json,
                                R"({"code":0,"data":{"country":"中国","country_id":"CN","area":"华南","area_id":"-1",)"
                                R"("region":"广东省","region_id":"-1","city":"广州市","city_id":"2140","county":"",)"
                                R"("county_id":"-1","isp":"电信","isp_id":"-1","ip":"202.96.128.86"}})"},
                    ExactAnswer{"NoAddress", "GET", "/service/getIpInfo.php", 200, Json, Invalid},
                    ExactAnswer{"EmptyAddress", "GET", "/service/getIpInfo.php?ip=", 200, Json, Invalid},
                    ExactAnswer{"LeadingZero", "GET", "/service/getIpInfo.php?ip=202.96.128.086", 200, Json, Invalid},
                    ExactAnswer{"ThreeParts", "GET", "/service/getIpInfo.php?ip=202.96.128", 200, Json, Invalid},
                    ExactAnswer{"PartOver255", "GET", "/service/getIpInfo.php?ip=202.96.128.256", 200, Json, Invalid},
                    ExactAnswer{"Ipv6", "GET", "/service/getIpInfo.php?ip=::1", 200, Json, Invalid},
                    ExactAnswer{"Hostname", "GET", "/service/getIpInfo.php?ip=www.quellory.com", 200, Json, Invalid},
                    ExactAnswer{"Health", "GET", "/healthz", 200, "text/plain", HealthWithShippedData},
                    ExactAnswer{"PostToAPage", "POST", "/service/getIpInfo.php?ip=8.8.8.8", 404, "", ""},
                    // The server leaves the body out of a HEAD answer; the route answers as GET.
                    ExactAnswer{"HeadOfAPage", "HEAD", "/healthz", 200, "text/plain", HealthWithShippedData},
                    ExactAnswer{"UnknownPath", "GET", "/index.html", 404, "", ""},
                    ExactAnswer{"PathBelowARoute", "GET", "/service/getIpInfo.php/x?ip=8.8.8.8", 404, "", ""},
                    ExactAnswer{"FileOfTheMachine", "GET", "/../../etc/passwd", 404, "", ""},
                    ExactAnswer{"DataFile", "GET", "/ip2region.db", 404, "", ""},
                    ExactAnswer{"AndroidWithoutSlash", "GET", "/android", 404, "", ""},
                    ExactAnswer{"AbsoluteForm", "GET", "http://www.quellory.com/healthz", 404, "", ""}),
    CaseName<ExactAnswer>);

// A client can write any X-Forwarded-For it likes, so the field must count for nothing unless the
// peer is a trusted proxy. The t parameter has no part in the answer.
TEST(EchoRoute, AnswersThePeerWhenItIsNoTrustedProxy)
{
    const ServiceResponse response = Get("/ip.asp?t=20170101000000", "192.0.2.10", {{"X-Forwarded-For", "1.1.1.1"}});
    EXPECT_EQ(response.status, 200u);
    EXPECT_EQ(response.contentType, "text/plain");
    EXPECT_EQ(response.body, "192.0.2.10");
}

TEST(EchoRoute, BelievesATrustedProxyWhateverTheFieldNamesCase)
{
    EXPECT_EQ(Get("/ip.asp?t=20170101000000", "127.0.0.1", {{"x-forwarded-for", "198.51.100.7"}}).body, "198.51.100.7");
    EXPECT_EQ(Get("/ip.asp", "127.0.0.1", {{"Host", "a"}, {"X-FORWARDED-FOR", "198.51.100.7, 203.0.113.1"}}).body,
              "203.0.113.1");
}

// A page is checked by fragments it must and must not hold, not as a whole. Target and says own
// their text because some rows join it from the version at run time; neverSays holds views, so
// give it literals or other text that outlives the tests.
struct PageCase
{
    const char *name;
    std::string target;
    std::vector<std::string> says;
    std::vector<std::string_view> neverSays;
};

// This version's target with its last dot percent-encoded.
std::string EscapedOwnUpdatePage()
{
    // A target ending in 1.02.3 becomes one ending in 1.02%2E3. The version needs at least one
    // dot: without it rfind gives npos and replace throws.
    std::string target = "/?v=" + OwnProductVersion;
    return target.replace(target.rfind('.'), 1, "%2E");
}

class UpdatePage : public testing::TestWithParam<PageCase>
{
};

// Checks first what all rows have in common, the type, the start of the page and the package link,
// then the row's own fragments. The mobile page passes through here too, so it must carry the same
// link.
TEST_P(UpdatePage, IsAChinesePageThatLinksThePackage)
{
    const ServiceResponse response = Get(GetParam().target);
    EXPECT_EQ(response.status, 200u);
    EXPECT_EQ(response.contentType, "text/html;charset=UTF-8");
    EXPECT_TRUE(
        response.body.starts_with("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"UTF-8\">\n"));
    // The link's ampersands are escaped in the attribute.
    EXPECT_NE(response.body.find(R"(href="http://downloads.example/quellory.tar.gz?a=1&amp;b=2")"), std::string::npos);
    for (std::string_view text : GetParam().says)
        EXPECT_NE(response.body.find(text), std::string::npos) << text << " not in\n" << response.body;
    // Catches a page that gives both verdicts, or one where none is due: 已是最新 says the version is
    // the latest, 不是最新 that it is not.
    for (std::string_view text : GetParam().neverSays)
        EXPECT_EQ(response.body.find(text), std::string::npos) << text << " in\n" << response.body;
}

// OtherProduct has the current version number after another product name and must still count as
// not the latest, so the whole string is compared. In MarkupIsEscaped the version ends at the raw
// ampersand, as the closing b tag straight after the script text shows. In ChineseVersion
// %E4%B8%9C is 东 in UTF-8 and %22 a quotation mark, which the page must escape.
INSTANTIATE_TEST_SUITE_P(
    Service, UpdatePage,
    testing::Values(
        PageCase{"Latest", "/?v=" + OwnProductVersion, {"<b>" + OwnProductVersion + "</b> 已是最新版本"}, {"不是最新"}},
        PageCase{"Older",
                 "/?v=norvatel1.01.20150101",
                 {"<b>norvatel1.01.20150101</b> 不是最新版本", OwnVersion},
                 {"已是最新"}},
        PageCase{
            "OtherProduct", "/?v=other" + OwnVersion, {"<b>other" + OwnVersion + "</b> 不是最新版本"}, {"已是最新"}},
        PageCase{"NoVersion", "/", {"没有注明版本"}, {"已是最新", "不是最新"}},
        PageCase{"EmptyVersion", "/?v=", {"没有注明版本"}, {"已是最新", "不是最新"}},
        PageCase{"MarkupIsEscaped",
                 "/?v=<script>alert('x')</script>&amp;",
                 {"<b>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</b>"},
                 {"<script>"}},
        PageCase{"EscapedVersionIsDecoded", EscapedOwnUpdatePage(), {"已是最新版本"}, {"%2E"}},
        PageCase{"ChineseVersion", "/?v=%E4%B8%9C%22", {"<b>东&quot;</b> 不是最新版本"}, {}},
        PageCase{"MobilePage", "/android/", {"没有手机版", "桌面版"}, {"版本"}}),
    CaseName<PageCase>);

} // namespace

namespace {

// Data in English that holds 2001:db8::/32 and 192.0.2.0/24, as a MaxMind DB or ipdb file might.
class TwoNetworks final : public LocationSource
{
public:
    std::optional<SourceRecord> Find(const IpAddress &address) const override
    {
        // The first four bytes, 20 01 0d b8, are the 32 bits of the prefix; 2001:db9::1 differs in
        // the fourth and is not found.
        const bool inV6 = address.family == IpAddress::Family::V6 && address.bytes[0] == 0x20 &&
                          address.bytes[1] == 0x01 && address.bytes[2] == 0x0d && address.bytes[3] == 0xb8;
        const bool inV4 = address.family == IpAddress::Family::V4 && address.Ipv4() >> 8 == 0xc00002;
        if (!inV6 && !inV4)
            return std::nullopt;
        // The city tells which network matched. The country is in English on purpose: LocationOf
        // expects it as 美国, while subdivision, city and isp are expected unchanged.
        return SourceRecord{.countryCode = "US",
                            .country = "United States",
                            .subdivision = "Ohio",
                            .city = inV6 ? "Dublin" : "Columbus",
                            .isp = "Example Net"};
    }
    bool HoldsIpv4() const override { return true; }
    bool HoldsIpv6() const override { return true; }
    std::string_view Format() const override { return "mmdb"; }
    std::size_t Ranges() const override { return 2; }
    std::optional<std::chrono::system_clock::time_point> BuiltAt() const override { return std::nullopt; }
};

// Builds new routes for each request over one database, so that a test can compare settings on the
// same data. Its Get hides the free function of that name inside TEST_F bodies; a plain TEST still
// gets the shared routes and the shipped data.
class RoutesOnTwoNetworks : public testing::Test
{
protected:
    ServiceResponse Get(std::string_view target, RouteSettings settings = {})
    {
        const ServiceRoutes routes(m_database, m_names, std::move(settings));
        return routes.Respond({"GET", target, "192.0.2.10", {}, {}});
    }

private:
    ReloadableDatabase m_database{std::make_shared<const TwoNetworks>()};
    PlaceNames m_names;
};

// The complete body expected for an address in either network. The address is given as the answer
// should write it, which may differ from how it was asked.
std::string LocationOf(std::string_view city, std::string_view address)
{
    return R"({"code":0,"data":{"country":"美国","country_id":"US","area":"","area_id":"-1","region":"Ohio",)"
           R"("region_id":"-1","city":")" +
           std::string(city) +
           R"(","city_id":"-1","county":"","county_id":"-1","isp":"Example Net",)"
           R"("isp_id":"-1","ip":")" +
           std::string(address) + R"("}})";
}

TEST_F(RoutesOnTwoNetworks, Ipv6IsAnsweredInItsUsualFormWhereTheDataHoldsIt)
{
    // Upper case and written-out zeros are accepted, but the answer has the short lower-case form.
    // In the next request %3a is an escaped colon.
    EXPECT_EQ(Get("/service/getIpInfo.php?ip=2001:DB8:0:0:0:0:0:1").body, LocationOf("Dublin", "2001:db8::1"));
    EXPECT_EQ(Get("/service/getIpInfo.php?ip=2001%3adb8%3a%3a7").body, LocationOf("Dublin", "2001:db8::7"));
    EXPECT_EQ(Get("/service/getIpInfo.php?ip=192.0.2.200").body, LocationOf("Columbus", "192.0.2.200"));
    // A valid address that the data does not hold is no error: the code stays 0, with empty names
    // and the country id XX.
    EXPECT_EQ(Get("/service/getIpInfo.php?ip=2001:db9::1").body,
              R"({"code":0,"data":{"country":"","country_id":"XX","area":"","area_id":"-1","region":"",)"
              R"("region_id":"-1","city":"","city_id":"-1","county":"","county_id":"-1","isp":"",)"
              R"("isp_id":"-1","ip":"2001:db9::1"}})");
    // Near misses: a bad digit group, a zone, the brackets of a URL, three colons in a row and a
    // lone colon.
    for (std::string_view notAnAddress : {"2001:db8::zz", "2001:db8::1%eth0", "[2001:db8::1]", "2001:db8:::1", ":"})
        EXPECT_EQ(Get("/service/getIpInfo.php?ip=" + std::string(notAnAddress)).body, Invalid) << notAnAddress;
}

// A phone, which reaches the mobile page from the window's QR code, lays the pages out at its own width
// rather than a desktop's 980 pixels, and a long version in the request breaks within it.
TEST(Pages, AreLaidOutAtTheScreensWidth)
{
    for (std::string_view page : {"/?v=x", "/android/"}) {
        const std::string body = Get(page).body;
        // Cut at the end of the head, so that the same text further down in the body would not
        // satisfy the checks.
        const std::string head = body.substr(0, body.find("</head>"));
        EXPECT_NE(head.find(R"(<meta name="viewport" content="width=device-width, initial-scale=1">)"),
                  std::string::npos)
            << page;
        EXPECT_NE(head.find("<style>body{overflow-wrap:anywhere}</style>"), std::string::npos) << page;
    }
}

TEST_F(RoutesOnTwoNetworks, PagesCreditDbIpAndTheNroWhenTold)
{
    constexpr std::string_view DbIp = R"(<a href="https://db-ip.com">IP Geolocation by DB-IP</a>)";
    constexpr std::string_view Nro = R"(<a href="https://www.nro.net">Number Resource Organization (NRO)</a>)";
    RouteSettings dbIp;
    dbIp.dataCredit = {.dbIp = true};
    RouteSettings nro;
    nro.dataCredit = {.nro = true};
    RouteSettings both;
    both.dataCredit = {.dbIp = true, .nro = true};
    // The settings are passed by value, so each call moves from its own copy and they are whole
    // again for the second page.
    for (std::string_view page : {"/?v=x", "/android/"}) {
        EXPECT_NE(Get(page, dbIp).body.find(DbIp), std::string::npos) << page;
        EXPECT_EQ(Get(page, dbIp).body.find(Nro), std::string::npos) << page;
        EXPECT_NE(Get(page, nro).body.find(Nro), std::string::npos) << page;
        EXPECT_EQ(Get(page, nro).body.find("db-ip"), std::string::npos) << page;
        const std::string credited = Get(page, both).body;
        // If the DB-IP credit were missing, its npos could not be less and this would fail. If the
        // NRO credit were missing, npos would let this pass, hence the next check.
        EXPECT_LT(credited.find(DbIp), credited.find(Nro)) << page;
        EXPECT_NE(credited.find(Nro), std::string::npos) << page;
        EXPECT_EQ(Get(page).body.find("db-ip"), std::string::npos) << page;
        EXPECT_EQ(Get(page).body.find("nro.net"), std::string::npos) << page;
    }
}

// The licences recorded beside the data in use are named on every page, each once; data without one
// names none.
TEST(Pages, NameTheLicencesOfTheDataInUse)
{
    for (std::string_view page : {"/?v=x", "/android/"})
        EXPECT_NE(Get(page).body.find("<p>数据许可：Apache-2.0</p>"), std::string::npos) << page;

    ScratchFolder folder;
    const auto detail = folder.Write("detail.db", DatabaseBytes({{0, 0xffffffff, "甲国|0|0|0|0"}}));
    const auto country = folder.Write("country.db", DatabaseBytes({{0, 0xffffffff, "乙国|0|0|0|0"}}));
    const auto source = std::make_shared<const Ip2regionSource>(Ip2regionSource::Load(detail).Value());
    const PlaceNames names;
    // Made before the licence files exist, so these facts name no licence.
    DataFacts facts = SourceDataFacts(detail, *source);
    const ReloadableDatabase unlicensed(source, facts);
    EXPECT_EQ(
        ServiceRoutes(unlicensed, names, {}).Respond({"GET", "/android/", "192.0.2.10", {}, {}}).body.find("数据许可"),
        std::string::npos);

    folder.Write("detail.db.licence", "CC-BY-4.0\n");
    folder.Write("country.db.licence", "<b>\n");
    // The facts must be made again now that the licence files, named after the data files with
    // .licence added, are there.
    facts = SourceDataFacts(detail, *source);
    // The detail file comes in twice, as the data itself and as a layer, yet CC-BY-4.0 may show
    // once. The country file's licence follows it, with its markup escaped and the line end of the
    // file gone.
    facts.layers = {SourceDataFacts(country, *source, DataRole::Country),
                    SourceDataFacts(detail, *source, DataRole::SecondDetail)};
    const ReloadableDatabase licensed(source, facts);
    EXPECT_NE(ServiceRoutes(licensed, names, {})
                  .Respond({"GET", "/android/", "192.0.2.10", {}, {}})
                  .body.find("<p>数据许可：CC-BY-4.0、&lt;b&gt;</p>"),
              std::string::npos);
}

// The two files' one records lie in the same place, so that they have one key: answers kept for the
// data before the swap would show.
TEST(LocationRoute, AnswersFromTheDataSwappedIn)
{
    ScratchFolder folder;
    const auto before = folder.Write("before.db", DatabaseBytes({{0, 0xffffffff, "甲国|0|0|0|0"}}));
    const auto after = folder.Write("after.db", DatabaseBytes({{0, 0xffffffff, "乙国|0|0|0|0"}}));
    ReloadableDatabase database(std::make_shared<const Ip2regionSource>(Ip2regionSource::Load(before).Value()));
    const PlaceNames names;
    // Made once, before the swap, and used after it: the routes must look up the current data at
    // each request and not hold on to what they were built with.
    const ServiceRoutes routes(database, names, {});
    const auto country = [&routes] {
        const std::string body =
            routes.Respond({"GET", "/service/getIpInfo.php?ip=1.2.3.4", "192.0.2.10", {}, {}}).body;
        const std::size_t begin = body.find(R"("country":")") + std::string_view(R"("country":")").size();
        return body.substr(begin, body.find('"', begin) - begin);
    };
    // This request has to come before the swap, or there would be no earlier answer that could
    // wrongly be kept.
    EXPECT_EQ(country(), "甲国");
    // A weak pointer, so that the test itself does not keep the data alive. For the same reason
    // the source was handed to the database as a temporary.
    const std::weak_ptr<const LocationSource> dataBefore = database.Snapshot();
    ASSERT_TRUE(Succeeded(database.Reload(after)));
    // Nothing made of it keeps the data before, even when no request has come since.
    EXPECT_TRUE(dataBefore.expired());
    EXPECT_EQ(country(), "乙国");
}

} // namespace
