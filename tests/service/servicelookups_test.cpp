/*
 * Runs the program's location, public address and update page lookups against a live service and
 * checks the text that comes back. Each test hands the service's base URL to the client functions,
 * so both sides must agree on requests and answers. Expected location texts are compared through
 * Shown, which turns a failure into text too.
 */
#include "locationquery.h"
#include "ownversion.h"
#include "publicaddress.h"
#include "sharedservice.h"
#include "updatepage.h"
#include "webrequest.h"

#include <gtest/gtest.h>

namespace {

using namespace lookups;

// The program's own lookups against the service on its real data.
class LookupsAgainstService : public SharedServiceSuite<LookupsAgainstService>
{
public:
    static std::vector<std::string> Options() { return {}; }
};

// The display text that the window shows of a lookup, or why it shows none.
std::u16string Shown(const LocationLookup &found)
{
    // The error's variant index becomes one digit, so index 2 reads "failure 2"; this works for 0
    // to 9.
    return found ? found->text : u"(no text, failure " + std::u16string(1, u'0' + found.Error().index()) + u")";
}

TEST_F(LookupsAgainstService, LocationShowsTheSixLines)
{
    const std::u16string guangzhou = u"中国\r\n华南\r\n广东省\r\n广州市\r\n电信\r\n202.96.128.86";
    EXPECT_EQ(Shown(LookUpLocation(Service().BaseUrl(), u"202.96.128.86")), guangzhou);
    // The query drops the spaces of the field's text.
    EXPECT_EQ(Shown(LookUpLocation(Service().BaseUrl(), u" 202.96. 128.86")), guangzhou);
    // Unknown parts keep their empty lines: three blank ones here still make six in all.
    EXPECT_EQ(Shown(LookUpLocation(Service().BaseUrl(), u"8.8.8.8")), u"美国\r\n\r\n\r\n\r\nLevel3\r\n8.8.8.8");
}

TEST_F(LookupsAgainstService, AddressThatIsNotIpv4GivesNoText)
{
    // The lengths differ (0, 5, 8, 9, 3, 2), so the printed size tells which address failed.
    for (std::u16string_view address : {u"", u"1.2.3", u"01.2.3.4", u"256.0.0.1", u"::1", u"东区"})
        EXPECT_TRUE(std::holds_alternative<NoText>(LookUpLocation(Service().BaseUrl(), address).Error()))
            << address.size();
}

TEST_F(LookupsAgainstService, PublicAddressIsTheLoopbackAddress)
{
    EXPECT_EQ(FetchPublicAddress(Service().BaseUrl(), LocalNow()), u"127.0.0.1");
}

TEST_F(LookupsAgainstService, UpdatePageNamesTheVersion)
{
    const std::optional<std::u16string> latest =
        TextOf(FetchText(MakeUpdateUrl(Service().BaseUrl(), u"norvatel", OwnVersionUtf16), BrowserUserAgent));
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(latest);
    EXPECT_NE(latest->find(u"<b>norvatel" + OwnVersionUtf16 + u"</b> 已是最新版本"), std::u16string::npos);

    const std::optional<std::u16string> older =
        TextOf(FetchText(MakeUpdateUrl(Service().BaseUrl(), u"norvatel", u"1.01.20150101"), BrowserUserAgent));
    ASSERT_TRUE(older);
    EXPECT_NE(older->find(u"<b>norvatel1.01.20150101</b> 不是最新版本"), std::u16string::npos);
}

} // namespace
