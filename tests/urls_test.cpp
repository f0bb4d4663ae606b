/*
 * Compares the strings returned by the URL builders for a location lookup, an echo request and an
 * update page, without sending anything. The first two tests run a table of inputs through one
 * builder each on the shared loopback base, so a broken rule shows as one differing row. The rest
 * check the ranges of the local clock, the joining of the update URL and the values a
 * default-constructed Endpoints holds.
 */
#include "endpoints.h"
#include "locationquery.h"
#include "ownversion.h"
#include "publicaddress.h"
#include "updatepage.h"

#include <gtest/gtest.h>

using namespace lookups;

namespace {

constexpr std::u16string_view Base = u"http://127.0.0.1:8080";

struct LocationUrlCase
{
    std::u16string_view address;
    std::u16string_view expected;
};

TEST(LocationUrl, DropsEverySpaceAndNothingElse)
{
    // Only U+0020 is removed: the tab, the no-break space, & and % pass through unencoded. Nothing
    // is checked as an address either, so 999.1 is kept and a field of spaces leaves a bare "ip=".
    const LocationUrlCase cases[] = {
        {u"203.0.113.7", u"http://127.0.0.1:8080/service/getIpInfo.php?ip=203.0.113.7"},
        {u"1. 2.3 .4", u"http://127.0.0.1:8080/service/getIpInfo.php?ip=1.2.3.4"},
        {u"  8.8.8.8  ", u"http://127.0.0.1:8080/service/getIpInfo.php?ip=8.8.8.8"},
        {u"   ", u"http://127.0.0.1:8080/service/getIpInfo.php?ip="},
        {u"999.1", u"http://127.0.0.1:8080/service/getIpInfo.php?ip=999.1"},
        {u"1.2\t3&x=%20", u"http://127.0.0.1:8080/service/getIpInfo.php?ip=1.2\t3&x=%20"},
        {u"东区 1\u00a02", u"http://127.0.0.1:8080/service/getIpInfo.php?ip=东区1\u00a02"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MakeLocationUrl(Base, c.address), c.expected);
}

struct EchoUrlCase
{
    LocalDateTime when;
    std::u16string_view expected;
};

TEST(EchoUrl, StampsFourteenDigitLocalTime)
{
    // Each field is padded with zeros, the year to four digits, so year 987 gives 0987. Hours run
    // to 23: 21:30:05 gives 213005, which the morning row's 093005 tells apart.
    const EchoUrlCase cases[] = {
        {{2017, 1, 1, 0, 0, 0}, u"http://127.0.0.1:8080/ip.asp?t=20170101000000"},
        {{2016, 1, 25, 9, 30, 5}, u"http://127.0.0.1:8080/ip.asp?t=20160125093005"},
        {{2016, 1, 25, 21, 30, 5}, u"http://127.0.0.1:8080/ip.asp?t=20160125213005"},
        {{2017, 6, 30, 15, 0, 0}, u"http://127.0.0.1:8080/ip.asp?t=20170630150000"},
        {{2099, 12, 31, 23, 59, 59}, u"http://127.0.0.1:8080/ip.asp?t=20991231235959"},
        {{987, 3, 4, 5, 6, 7}, u"http://127.0.0.1:8080/ip.asp?t=09870304050607"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MakeEchoUrl(Base, c.when), c.expected);
}

TEST(EchoUrl, LocalNowIsAPlausibleWallClock)
{
    const LocalDateTime now = LocalNow();
    EXPECT_GE(now.year, 2020);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.hour >= 0 && now.hour <= 23);
    EXPECT_TRUE(now.minute >= 0 && now.minute <= 59);
    // The upper bound of 60 admits a leap second.
    EXPECT_TRUE(now.second >= 0 && now.second <= 60);
}

TEST(UpdateUrl, JoinsCodeAndVersionUnencoded)
{
    // Code and version are joined without a separator, and an empty version leaves the code alone.
    EXPECT_EQ(MakeUpdateUrl(u"http://www.quellory.com", u"norvatel", OwnVersionUtf16),
              u"http://www.quellory.com/?v=norvatel" + OwnVersionUtf16);
    EXPECT_EQ(MakeUpdateUrl(Base, u"norvatel", u"2.0 beta&x=东"), u"http://127.0.0.1:8080/?v=norvatel2.0 beta&x=东");
    EXPECT_EQ(MakeUpdateUrl(Base, u"norvatel", u""), u"http://127.0.0.1:8080/?v=norvatel");
}

// Read as values only: no test sends a request to a built-in site.
TEST(BuiltInEndpoints, AllThreeAreTheMakersHostOverPlainHttp)
{
    const Endpoints builtIn;
    EXPECT_EQ(builtIn.location, u"http://www.quellory.com");
    EXPECT_EQ(builtIn.echo, u"http://www.quellory.com");
    EXPECT_EQ(builtIn.updateSite, u"http://www.quellory.com");
    EXPECT_EQ(MakerHost, u"www.quellory.com");
}

} // namespace
