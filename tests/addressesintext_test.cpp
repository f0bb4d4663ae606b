/*
 * Checks which addresses FindAddresses reports in a text, and how much of the text it calls
 * settled when more may follow. One table of texts feeds two tests: one scans each text whole, the
 * other cuts it into chunks of every size up to its length and expects the same positions.
 * FoundInChunks does the cutting, carrying the unsettled tail from one scan to the next. A last
 * test does the same with a run of a million bytes that holds no address.
 */
#include "addressesintext.h"
#include "casetable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

using namespace lookups;
using namespace std::string_view_literals;

namespace {

// Case rows print by their names.
using ::PrintTo;

// What an address may leave unsettled at the end of a chunk: the run it stands in and the byte before.
constexpr std::size_t MostUnsettled = 48;

// The addresses are listed in the order they stand in the text, once for each time they occur; an
// empty list means that none may be found.
struct TextCase
{
    const char *name;
    std::string_view text;
    std::vector<std::string_view> addresses;
};

// Cuts each found address out of the text. The results are views into the text, so it must outlive
// them.
std::vector<std::string_view> Texts(std::string_view text, const std::vector<FoundAddress> &found)
{
    std::vector<std::string_view> texts;
    for (const FoundAddress &address : found)
        texts.push_back(text.substr(address.start, address.size));
    return texts;
}

// The text scanned as a long line is, a chunk at a time, what is not settled carried into the next.
std::vector<FoundAddress> FoundInChunks(std::string_view text, std::size_t chunk)
{
    std::vector<FoundAddress> found;
    std::string carried;
    // Where the first byte of carried stands in the whole text. With 10 here, an address the scan
    // finds at 3 is recorded at 13.
    std::size_t carriedFrom = 0;
    std::size_t read = 0;
    for (;;) {
        // The last chunk may be shorter. A chunk of 0 would never move forward in a text that is
        // not empty.
        const std::size_t next = std::min(text.size(), read + chunk);
        carried.append(text.substr(read, next - read));
        read = next;
        const bool moreFollows = read < text.size();
        const AddressScan scan = FindAddresses(carried, moreFollows);
        for (const FoundAddress &address : scan.found)
            found.push_back({carriedFrom + address.start, address.size});
        // The carried tail must stay short however long the text is, or scanning a long line in
        // chunks would come to hold all of it.
        EXPECT_LE(carried.size() - scan.settled, MostUnsettled);
        // Settled bytes are not scanned again, so an address in them is not found twice. The
        // offset moves by the same amount, and only after the found positions were shifted by its
        // old value.
        carried.erase(0, scan.settled);
        carriedFrom += scan.settled;
        // Tested after the scan, so that the last chunk, or an empty text, is still scanned once
        // with nothing to follow.
        if (!moreFollows)
            return found;
    }
}

class AddressesInText : public testing::TestWithParam<TextCase>
{
};

TEST_P(AddressesInText, AreFoundByTheirBoundaries)
{
    const AddressScan scan = FindAddresses(GetParam().text, false);
    EXPECT_EQ(Texts(GetParam().text, scan.found), GetParam().addresses);
    // With nothing to follow, no byte may be left undecided, whether or not it belongs to an
    // address.
    EXPECT_EQ(scan.settled, GetParam().text.size());
}

TEST_P(AddressesInText, AreFoundAlikeInChunksOfAnySize)
{
    const std::string_view text = GetParam().text;
    const std::vector<FoundAddress> whole = FindAddresses(text, false).found;
    // Compares start and size, not just the text, so an address found at the wrong one of two
    // equal places fails. The largest chunk takes the whole text at once; an empty text runs no
    // round.
    for (std::size_t chunk = 1; chunk <= text.size(); ++chunk)
        EXPECT_EQ(FoundInChunks(text, chunk), whole) << "chunks of " << chunk;
}

// An address counts only where its run ends: 1.2.3.4.5 yields nothing although it begins with four
// good parts, while the full stop in "1.2.3.4. Connecting" is no part of the run. In
// AmongOtherBytes the literal is split because a hex escape would take the digits after it as its
// own, and the sv suffix keeps the text going past its zero byte.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressesInText,
    testing::Values(
        TextCase{"AccessLog", "8.8.8.8 - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.1\" 200", {"8.8.8.8"}},
        TextCase{"Traceroute",
                 " 2  100.64.0.1 (100.64.0.1)  1.2 ms\n 3  202.96.128.86  9.7 ms",
                 {"100.64.0.1", "100.64.0.1", "202.96.128.86"}},
        TextCase{"Extremes", "0.0.0.0,255.255.255.255", {"0.0.0.0", "255.255.255.255"}},
        TextCase{"InLongerDottedRuns", "1.2.3.4.5 version 10.0.0.1.2 .1.2.3.4.5.", {}},
        TextCase{"AfterALetterOrUnderscore", "v1.2.3.4 x_1.2.3.4 a1.2.3.4", {}},
        TextCase{"BeforeALetterOrUnderscore", "1.2.3.4x 1.2.3.4_ 4.3.2.1.in-addr.arpa", {}},
        TextCase{"NotIpv4", "01.2.3.4 1.02.3.4 256.1.1.1 1.2.3 1..2.3.4 1.2.3.4444", {}},
        TextCase{"EndOfASentence", "from 1.2.3.4. Connecting to 10.0.0.1...", {"1.2.3.4", "10.0.0.1"}},
        TextCase{"WithAPort", "1.2.3.4:8080 5.6.7.8:443. 1.2.3.4:123456 1.2.3.4:", {"1.2.3.4", "5.6.7.8", "1.2.3.4"}},
        TextCase{"AfterAKey", "src:1.2.3.4 id:5.6.7.8:53 from=9.9.9.9 ip::1", {"1.2.3.4", "5.6.7.8", "9.9.9.9"}},
        TextCase{"Ranges", "10.0.0.0/8 10.0.0.1-10.0.0.9", {"10.0.0.0", "10.0.0.1", "10.0.0.9"}},
        TextCase{"Times", "at 12:34:56 on 2024-01-01T12:34:56.789Z for 1:02:03.5", {}},
        TextCase{"MacAddresses", "aa:bb:cc:dd:ee:ff 00:1A:2b:3c:4D:5e ab:cd:ef:01:23:45.", {}},
        TextCase{"Ipv6Forms",
                 "2001:DB8:0:0:8:800:200C:417A 2001:db8::1 ::1 2001:db8:: fe80::1%eth0",
                 {"2001:DB8:0:0:8:800:200C:417A", "2001:db8::1", "::1", "2001:db8::", "fe80::1"}},
        TextCase{"Ipv6WithIpv4",
                 "::ffff:1.2.3.4 64:ff9b::192.0.2.33 ::13.1.68.3",
                 {"::ffff:1.2.3.4", "64:ff9b::192.0.2.33", "::13.1.68.3"}},
        TextCase{"Ipv6InBracketsWithAPort", "[2001:db8::7]:443 GET http://[::1]:80/", {"2001:db8::7", "::1"}},
        TextCase{"Ipv6EndingASentence",
                 "refused by 2001:db8::2: no route, then 2001:db8::3.",
                 {"2001:db8::2", "2001:db8::3"}},
        TextCase{"NotIpv6", "1:2:3:4:5:6:7:8:9 12345::1 1::2::3 ::ffff:01.2.3.4 1:2:3:4:5:6:7 :::1 2001:db8::g", {}},
        TextCase{"Ipv6InLongerHexRuns", "2001:db8::1:2:3:4:5:6:7 abc2001:db8::1 2001:db8::1x", {}},
        TextCase{"WordsWithColons", "std::string a::b cafe:: :: dead:beef: Foo::bar", {}},
        TextCase{"AmongOtherBytes",
                 "\xe5\x9c\xb0\xe5\x9d\x80"
                 "8.8.8.8\xff\xfe"
                 "1.1.1.1\0"
                 "9.9.9.9\r\n"sv,
                 {"8.8.8.8", "1.1.1.1", "9.9.9.9"}},
        TextCase{"Nothing", "", {}}),
    CaseName<TextCase>);

TEST(AddressesInALongRun, AreNoneAndLeaveLittleUnsettled)
{
    std::string text;
    while (text.size() < 1'000'000)
        text += "1.2.3.4.";
    // The run could still go on, so no address in it may be reported, yet all but the last 48
    // bytes must be settled.
    const AddressScan open = FindAddresses(text, true);
    EXPECT_TRUE(open.found.empty());
    EXPECT_GE(open.settled, text.size() - MostUnsettled);
    // However it is cut, the run ends in an address only by its end, which it is part of.
    text += "5 8.8.8.8";
    const std::vector<FoundAddress> expected{{text.size() - 7, 7}};
    EXPECT_EQ(FindAddresses(text, false).found, expected);
    // Steps of 7 shift against the eight-byte pattern and so cut it at each of its places; 47 to
    // 49 lie around the most that may be carried.
    for (const std::size_t chunk : {1ul, 7ul, 47ul, 48ul, 49ul, 65536ul})
        EXPECT_EQ(FoundInChunks(text, chunk), expected) << "chunks of " << chunk;
}

} // namespace
