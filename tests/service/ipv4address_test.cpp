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

} // namespace
