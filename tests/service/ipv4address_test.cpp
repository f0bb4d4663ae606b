#include "ipaddress.h"
#include "ipv4address.h"

#include <gtest/gtest.h>

using namespace service;

namespace {

TEST(ParseIpv4, TakesFourDecimalPartsUpTo255)
{
    const std::pair<std::string_view, std::uint32_t> cases[] = {
        {"0.0.0.0", 0},          {"255.255.255.255", 0xffffffff}, {"202.96.128.86", 0xca608056},
        {"1.2.3.4", 0x01020304}, {"10.0.100.0", 0x0a006400},
    };
    for (const auto &[text, address] : cases) {
        EXPECT_EQ(ParseIpv4(text), address) << text;
        EXPECT_EQ(FormatIpv4(address), text);
    }
}

TEST(ParseIpv4, RefusesAnythingElse)
{
    const std::string_view cases[] = {
        "",          "1.2.3",          "1.2.3.4.5", "1.2.3.",   ".1.2.3",     "1..2.3",
        "256.1.1.1", "1.2.3.256",      "01.2.3.4",  "1.2.3.00", "1.2.3.0004", "1.2.3.1000",
        " 1.2.3.4",  "1.2.3.4 ",       "+1.2.3.4",  "-1.2.3.4", "1.2.3.4/24", "0x1.2.3.4",
        "1.2.3.a",   "::ffff:1.2.3.4", "1.2.3.4\n", "１.2.3.4", "16909060",   "4294967296.0.0.0",
    };
    for (std::string_view text : cases)
        EXPECT_FALSE(ParseIpv4(text)) << text;
}

// A NUL in the text, as a query's %00 gives it, makes it no address at all: nothing after it goes unread.
TEST(ParseIpAddress, RefusesATextWithANulInIt)
{
    EXPECT_TRUE(ParseIpAddress("240e::1"));
    EXPECT_FALSE(ParseIpAddress(std::string_view("240e::1\0junk", 12)));
    EXPECT_FALSE(ParseIpAddress(std::string_view("240e::1\0", 8)));
}

} // namespace
