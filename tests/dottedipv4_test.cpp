// Dotted IPv4 as the program's lookups and the service both read it.
#include "dottedipv4.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>

using quellory::ParseIpv4;

namespace {

TEST(ParseIpv4, TakesFourDecimalPartsUpTo255)
{
    const std::pair<std::string_view, std::uint32_t> cases[] = {
        {"0.0.0.0", 0},          {"255.255.255.255", 0xffffffff}, {"202.96.128.86", 0xca608056},
        {"1.2.3.4", 0x01020304}, {"10.0.100.0", 0x0a006400},      {"9.99.199.250", 0x0963c7fa},
    };
    for (const auto &[text, address] : cases)
        EXPECT_EQ(ParseIpv4(text), address) << text;
}

TEST(ParseIpv4, RefusesAnythingElse)
{
    // A zero alone is a part, but a leading zero is refused. The explicit length 8 keeps the NUL
    // after the seven characters of the address in the view. 4294967296 is 2 to the power 32,
    // which would wrap round to 0 in a 32-bit sum.
    const std::string_view cases[] = {
        "",         "1.2.3",      "1.2.3.4.5",        "1.2.3.",     "1.2.3.4.",
        ".1.2.3",   "1..2.3",     "256.1.1.1",        "1.2.3.256",  "01.2.3.4",
        "1.2.3.00", "1.2.3.0004", "1.2.3.1000",       " 1.2.3.4",   "1.2.3.4 ",
        "1.2. 3.4", "+1.2.3.4",   "-1.2.3.4",         "1.2.3.4/24", "0x1.2.3.4",
        "1.2.3.a",  "::1",        "::ffff:1.2.3.4",   "1.2.3.4\n",  std::string_view("1.2.3.4\0", 8),
        "１.2.3.4", "16909060",   "4294967296.0.0.0",
    };
    for (const std::string_view text : cases)
        EXPECT_FALSE(ParseIpv4(text)) << text;
}

} // namespace
