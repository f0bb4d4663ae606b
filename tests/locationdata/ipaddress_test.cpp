#include "ipaddress.h"
#include "ipv4address.h"

#include <gtest/gtest.h>

using namespace service;

namespace {

// Every answer carries its address in this form: what ParseIpv4 reads back.
TEST(FormatIpv4, WritesFourDecimalPartsWithoutLeadingZeros)
{
    const std::pair<std::uint32_t, std::string_view> cases[] = {
        {0, "0.0.0.0"},          {0xffffffff, "255.255.255.255"}, {0xca608056, "202.96.128.86"},
        {0x01020304, "1.2.3.4"}, {0x0a006400, "10.0.100.0"},      {0x0963c7fa, "9.99.199.250"},
    };
    for (const auto &[address, text] : cases) {
        EXPECT_EQ(FormatIpv4(address), text);
        EXPECT_EQ(ParseIpv4(FormatIpv4(address)), address) << text;
    }
}

// A NUL in the text, as a query's %00 gives it, makes it no address at all: nothing after it goes unread.
TEST(ParseIpAddress, RefusesATextWithANulInIt)
{
    EXPECT_TRUE(ParseIpAddress("240e::1"));
    EXPECT_FALSE(ParseIpAddress(std::string_view("240e::1\0junk", 12)));
    EXPECT_FALSE(ParseIpAddress(std::string_view("240e::1\0", 8)));
}

TEST(ParseIpv6, ReadsTheUsualFormsAndWritesRfc5952)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"::", "::"},
        {"::1", "::1"},
        {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
        {"2001:0db8:0000:0000:0000:ff00:0042:8329", "2001:db8::ff00:42:8329"},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
        {"::ffff:1.2.3.4", "::ffff:1.2.3.4"},
        {"::ffff:102:304", "::ffff:1.2.3.4"},
        {"::1.2.3.4", "::1.2.3.4"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
    };
    for (const auto &[text, usual] : cases) {
        const std::optional<Ipv6Bytes> bytes = ParseIpv6(text);
        ASSERT_TRUE(bytes) << text;
        EXPECT_EQ(FormatIpv6(*bytes), usual) << text;
    }
}

// A zone names an interface of some host, and brackets belong to a URL or a header: neither is an address.
TEST(ParseIpv6, RefusesAnythingElse)
{
    const std::string_view cases[] = {
        "",
        ":",
        "1.2.3.4",
        "fe80::1%eth0",
        "fe80::1%1",
        "2001:db8::1%",
        "[2001:db8::1]",
        "2001:db8:::1",
        "2001:db8::zz",
        "00000::1",
        "1:2:3:4:5:6:7:8:9",
        " ::1",
        "::1 ",
        "::ffff:1.2.3.04",
        std::string_view("::1\0", 4),
    };
    for (const std::string_view text : cases)
        EXPECT_FALSE(ParseIpv6(text)) << text;
}

} // namespace
