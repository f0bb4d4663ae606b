/*
 * Checks how a client's address is found behind trusted proxies, which key its rate is counted
 * under, and which peers count as this host. The first two are tables of text in and text out, one
 * test a row; the last loops over peers inside a single test. Nothing is shared between the tests,
 * and no connection is made: peers and header fields are plain strings.
 */
#include "casetable.h"
#include "clientaddress.h"
#include "ipv4address.h"

#include <gtest/gtest.h>

using namespace service;

namespace {

// Case rows print by their names.
using ::PrintTo;

struct ClientCase
{
    const char *name;
    std::string_view peer;
    // One element for each header field, in the order received; a single element may itself list
    // several entries parted by commas.
    std::vector<std::string_view> forwardedFor;
    std::string_view expected;
};

class ClientAddressCase : public testing::TestWithParam<ClientCase>
{
};

TEST_P(ClientAddressCase, IsPeerOrTrustedForwardedEntry)
{
    // Both literals are valid addresses, so the parsed results are dereferenced unchecked. With
    // two trusted proxies the rows can also cover chains of them.
    const std::vector<std::uint32_t> trusted{*ParseIpv4("127.0.0.1"), *ParseIpv4("10.0.0.2")};
    EXPECT_EQ(ClientAddress(GetParam().peer, GetParam().forwardedFor, trusted), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    ForwardedFor, ClientAddressCase,
    testing::Values(
        ClientCase{"UntrustedPeerWithout", "203.0.113.5", {}, "203.0.113.5"},
        ClientCase{"UntrustedPeerIgnoresField", "203.0.113.5", {"198.51.100.1"}, "203.0.113.5"},
        ClientCase{"TrustedPeerWithout", "127.0.0.1", {}, "127.0.0.1"},
        ClientCase{"TrustedPeerTakesEntry", "127.0.0.1", {"198.51.100.1"}, "198.51.100.1"},
        ClientCase{"RightmostEntryWins", "127.0.0.1", {"192.0.2.1, 198.51.100.1"}, "198.51.100.1"},
        ClientCase{"TrustedEntriesSkipped", "127.0.0.1", {"198.51.100.1, 10.0.0.2 ,127.0.0.1"}, "198.51.100.1"},
        ClientCase{"LastFieldIsRightmost", "127.0.0.1", {"192.0.2.1", "198.51.100.1"}, "198.51.100.1"},
        ClientCase{"TrustedOnlyLastFieldReachesEarlier", "127.0.0.1", {"192.0.2.1", "10.0.0.2"}, "192.0.2.1"},
        ClientCase{"SpoofedLeftEntryNotBelieved", "127.0.0.1", {"1.1.1.1, 198.51.100.1"}, "198.51.100.1"},
        ClientCase{"NotAnAddressFallsBackToPeer", "127.0.0.1", {"1.1.1.1, unknown"}, "127.0.0.1"},
        ClientCase{"LeadingZerosFallBackToPeer", "127.0.0.1", {"198.051.100.1"}, "127.0.0.1"},
        ClientCase{"AllTrustedFallsBackToPeer", "127.0.0.1", {"10.0.0.2, 127.0.0.1"}, "127.0.0.1"},
        ClientCase{"EmptyFieldFallsBackToPeer", "127.0.0.1", {""}, "127.0.0.1"},
        ClientCase{"EmptyRightmostEntryFallsBackToPeer", "127.0.0.1", {"198.51.100.1,"}, "127.0.0.1"},
        ClientCase{"Ipv6PeerIsNeverTrusted", "::1", {"198.51.100.1"}, "::1"},
        ClientCase{"Ipv4WithPort", "127.0.0.1", {"198.51.100.1:54321"}, "198.51.100.1"},
        ClientCase{"Ipv6", "127.0.0.1", {"2001:db8::7"}, "2001:db8::7"},
        ClientCase{"Ipv6InBrackets", "127.0.0.1", {"[2001:db8::7]"}, "2001:db8::7"},
        ClientCase{"Ipv6WithPort", "127.0.0.1", {"[2001:DB8:0::7]:443"}, "2001:db8::7"},
        ClientCase{"TrustedProxyWithPortSkipped", "127.0.0.1", {"198.51.100.1, 10.0.0.2:8080"}, "198.51.100.1"},
        ClientCase{"Ipv6WithoutClosingBracket", "127.0.0.1", {"[2001:db8::7"}, "127.0.0.1"},
        ClientCase{"PortNotANumber", "127.0.0.1", {"198.51.100.1:http"}, "127.0.0.1"},
        ClientCase{"Obfuscated", "127.0.0.1", {"_hidden"}, "127.0.0.1"},
        // What stands left of an entry that names no address cannot be believed either.
        ClientCase{"GarbageEndsTheWalk", "127.0.0.1", {"198.51.100.1, garbage, 10.0.0.2"}, "127.0.0.1"}),
    CaseName<ClientCase>);

struct KeyCase
{
    const char *name;
    std::string_view address;
    std::string_view key;
};

class RateLimitKeyCase : public testing::TestWithParam<KeyCase>
{
};

TEST_P(RateLimitKeyCase, IsTheAddressOrItsSlash64) { EXPECT_EQ(RateLimitKey(GetParam().address), GetParam().key); }

// An IPv6 key keeps the first four groups, which are 64 bits: 2001:db8:1:2:3:4:5:6 and
// 2001:db8:1:2::ffff share 2001:db8:1:2::/64, while 2001:db8:1:3::1 gets another key.
INSTANTIATE_TEST_SUITE_P(Key, RateLimitKeyCase,
                         testing::Values(KeyCase{"Ipv4", "198.51.100.1", "198.51.100.1"},
                                         KeyCase{"Ipv6", "2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
                                         KeyCase{"Ipv6SameSite", "2001:db8:1:2::ffff", "2001:db8:1:2::/64"},
                                         KeyCase{"Ipv6OtherSite", "2001:db8:1:3::1", "2001:db8:1:3::/64"},
                                         KeyCase{"Loopback", "::1", "::/64"}),
                         CaseName<KeyCase>);

// Only a peer on this host may read what is for operators.
TEST(IsLoopback, IsThisHostInEitherFamilyAndNothingElse)
{
    for (const char *peer : {"127.0.0.1", "127.255.0.9", "::1", "::ffff:127.0.0.1", "0:0:0:0:0:0:0:1"})
        EXPECT_TRUE(IsLoopback(peer)) << peer;
    for (const char *peer : {"128.0.0.1", "10.0.0.1", "0.0.0.0", "::", "::2", "::ffff:10.0.0.1", "::127.0.0.1",
                             "fe80::1", "localhost", "127.0.0.1:80", ""})
        EXPECT_FALSE(IsLoopback(peer)) << peer;
}

} // namespace
