/*
 * Checks the quick reader of plain HTTP request heads against hand-written results and against
 * Beast. Heads it must read go through ReadCommonHead, and what comes back is compared with the
 * row and then with Beast's own reading of the same bytes. Heads it must leave alone need only
 * give an empty result. A last test builds heads of an exact size to probe the length limit. Each
 * test brings its own array for the fields, so none depends on another.
 */
#include "beasthead.h"
#include "casetable.h"
#include "commonhead.h"

#include <gtest/gtest.h>

#include <array>

using namespace service;

namespace {

// More than the longest head in either table, so no row is turned down for its length; the limit
// has a test of its own below.
constexpr std::uint32_t Limit = 128;
// The tables rely on this number: one row fills the room with exactly four fields, and another
// brings five and must be left to Beast. Change those rows along with it.
constexpr std::size_t Room = 4;

// The same as bytes, but only the head is read: what follows it is the next request's.
struct ReadCase
{
    const char *name;
    std::string_view bytes;
    // Bytes up to and including the blank line that ends the head. The pipelined row holds 47
    // bytes, but its first head ends at 28.
    std::size_t size;
    std::string_view target;
    std::vector<HeaderField> fields;
};

class CommonHeads : public testing::TestWithParam<ReadCase>
{
};

TEST_P(CommonHeads, AreReadAsBeastReadsThem)
{
    std::array<HeaderField, Room> room;
    const auto common = ReadCommonHead(GetParam().bytes, Limit, room);
    // Stops the test here when nothing was read, since the lines below dereference the result.
    ASSERT_TRUE(common);
    EXPECT_EQ(common->size, GetParam().size);
    EXPECT_EQ(common->head.target, GetParam().target);
    // Compares number and order as well as content, so a missing, extra or swapped field fails.
    EXPECT_TRUE(std::ranges::equal(common->head.fields, GetParam().fields));
    // The row could share a mistake with the reader, so Beast reads the same bytes under the same
    // limit; nullopt means the two agree.
    EXPECT_EQ(DifferenceFromBeast(GetParam().bytes, Limit, *common), std::nullopt);
}

// Sizes are counted by hand, with each \r\n as two bytes: the first row is 28 for the request
// line, 9 for Host and 2 for the blank line, 39 in all. Blanks around a value are cut but those
// inside stay, so " \t two  words \t" gives "two  words", and a field without a value gives an
// empty one. Names keep their case.
INSTANTIATE_TEST_SUITE_P(
    Http, CommonHeads,
    testing::Values(
        ReadCase{"GetWithAHost", "GET /a?ip=1.2.3.4 HTTP/1.1\r\nHost: b\r\n\r\n", 39, "/a?ip=1.2.3.4", {{"Host", "b"}}},
        ReadCase{"HeadOfHttp10WithoutFields", "HEAD / HTTP/1.0\r\n\r\n", 19, "/", {}},
        ReadCase{"BlanksAroundValues",
                 "GET / HTTP/1.1\r\nHost:b\r\nX-A: \t two  words \t\r\nX-B:\r\n\r\n",
                 53,
                 "/",
                 {{"Host", "b"}, {"X-A", "two  words"}, {"X-B", ""}}},
        ReadCase{"NamesAsTheyCame",
                 "GET / HTTP/1.1\r\nhOST: b\r\nConnection: close\r\n\r\n",
                 46,
                 "/",
                 {{"hOST", "b"}, {"Connection", "close"}}},
        ReadCase{"ConnectionOptions",
                 "GET / HTTP/1.1\r\nHost: a\r\nConnection: Keep-Alive , ,close\r\n\r\n",
                 60,
                 "/",
                 {{"Host", "a"}, {"Connection", "Keep-Alive , ,close"}}},
        ReadCase{"LongValuesWithTabsAndBlanks",
                 "GET /abcdefghijklmnopqrstuvwxyz~!?=&% HTTP/1.1\r\nHost: a\r\nUser-Agent: Mozilla/5.0 (X11;\tLinux "
                 "x86_64)\r\n\r\n",
                 104,
                 "/abcdefghijklmnopqrstuvwxyz~!?=&%",
                 {{"Host", "a"}, {"User-Agent", "Mozilla/5.0 (X11;\tLinux x86_64)"}}},
        ReadCase{"AbsoluteTarget", "GET http://a/b?c HTTP/1.1\r\nHost: a\r\n\r\n", 38, "http://a/b?c", {{"Host", "a"}}},
        ReadCase{"OnlyTheFirstOfPipelinedHeads",
                 "GET /1 HTTP/1.1\r\nHost: a\r\n\r\nGET /2 HTTP/1.1\r\n\r\n",
                 28,
                 "/1",
                 {{"Host", "a"}}},
        ReadCase{"AsManyFieldsAsTheRoom",
                 "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nHost: d\r\n\r\n",
                 45,
                 "/",
                 {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"Host", "d"}}}),
    CaseName<ReadCase>);

struct BeastsCase
{
    const char *name;
    std::string_view bytes;
};

class OtherHeads : public testing::TestWithParam<BeastsCase>
{
};

// Whatever is not a common head is left to Beast: nothing is read of it.
TEST_P(OtherHeads, AreLeftToBeast)
{
    // Passed with its full size, so a row is refused for its bytes and not for want of room,
    // except the row with five fields.
    std::array<HeaderField, Room> room;
    EXPECT_FALSE(ReadCommonHead(GetParam().bytes, Limit, room));
}

// Most rows change one thing in an otherwise readable head, so a failure points at a single rule.
// The FarIn rows put the bad byte after 23 letters, which a check of the first sixteen bytes alone
// would miss. When adding bytes as \x escapes, mind that an escape swallows every hex digit after
// it: \x7f is followed by x here, which is none.
INSTANTIATE_TEST_SUITE_P(
    Http, OtherHeads,
    testing::Values(
        BeastsCase{"NotWhole", "GET / HTTP/1.1\r\nHost: a\r\n"}, BeastsCase{"NothingYet", ""},
        BeastsCase{"AnotherMethod", "POST / HTTP/1.1\r\nHost: a\r\n\r\n"},
        BeastsCase{"AMethodInLowerCase", "get / HTTP/1.1\r\nHost: a\r\n\r\n"},
        BeastsCase{"AMethodThatBeginsAsGet", "GETS / HTTP/1.1\r\nHost: a\r\n\r\n"},
        BeastsCase{"TwoSpacesBeforeTheTarget", "GET  / HTTP/1.1\r\nHost: a\r\n\r\n"},
        BeastsCase{"NoVersion", "GET /\r\nHost: a\r\n\r\n"}, BeastsCase{"Http12", "GET / HTTP/1.2\r\nHost: a\r\n\r\n"},
        BeastsCase{"Http2", "GET / HTTP/2.0\r\nHost: a\r\n\r\n"},
        BeastsCase{"ATargetWithAByteBeyondAscii", "GET /\xe4 HTTP/1.1\r\nHost: a\r\n\r\n"},
        BeastsCase{"ATargetWithADeleteFarIn", "GET /abcdefghijklmnopqrstuvw\x7fxyz HTTP/1.1\r\nHost: a\r\n\r\n"},
        BeastsCase{"ATargetWithAByteBeyondAsciiFarIn",
                   "GET /abcdefghijklmnopqrstuvw\xc3\xa4 HTTP/1.1\r\nHost: a\r\n\r\n"},
        BeastsCase{"AValueWithADeleteFarIn", "GET / HTTP/1.1\r\nHost: abcdefghijklmnopqrstuvw\x7fxyz\r\n\r\n"},
        BeastsCase{"AValueWithAControlByteFarIn", "GET / HTTP/1.1\r\nHost: abcdefghijklmnopqrstuvw\x1fxyz\r\n\r\n"},
        BeastsCase{"ATargetWithATab", "GET /\ta HTTP/1.1\r\nHost: a\r\n\r\n"},
        BeastsCase{"LinesEndedByLineFeedsAlone", "GET / HTTP/1.1\nHost: a\n\n"},
        BeastsCase{"AFieldEndedByALineFeedAlone", "GET / HTTP/1.1\r\nHost: a\nX: b\r\n\r\n"},
        BeastsCase{"ACarriageReturnInAValue", "GET / HTTP/1.1\r\nHost: a\rb\r\n\r\n"},
        BeastsCase{"AFoldedLine", "GET / HTTP/1.1\r\nHost: a\r\nX: b\r\n c\r\n\r\n"},
        BeastsCase{"ABlankBeforeTheColon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n"},
        BeastsCase{"NoColon", "GET / HTTP/1.1\r\nHost\r\n\r\n"}, BeastsCase{"NoName", "GET / HTTP/1.1\r\n: a\r\n\r\n"},
        BeastsCase{"AValueWithAByteBeyondAscii", "GET / HTTP/1.1\r\nHost: \xe4\r\n\r\n"},
        BeastsCase{"AValueWithAControlByte", "GET / HTTP/1.1\r\nHost: a\x01\r\n\r\n"},
        BeastsCase{"ContentLength", "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n"},
        BeastsCase{"TransferEncodingInAnyCase", "GET / HTTP/1.1\r\nHost: a\r\ntransfer-ENCODING: chunked\r\n\r\n"},
        BeastsCase{"MoreFieldsThanTheRoom", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nHost: e\r\n\r\n"},
        BeastsCase{"ConnectionOptionsThatAreNoTokens", "GET / HTTP/1.1\r\nHost: a\r\nConnection: keep-/\r\n\r\n"},
        BeastsCase{"ConnectionOptionsWithABlankInside", "GET / HTTP/1.1\r\nHost: a\r\nConnection: keep alive\r\n\r\n"},
        BeastsCase{"ProxyConnectionOptionsThatAreNoTokens",
                   "GET / HTTP/1.1\r\nHost: a\r\nproxy-connection: a;b\r\n\r\n"},
        BeastsCase{"ABlankLineFirst", "\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n"}),
    CaseName<BeastsCase>);

// "GET /aaa HTTP/1.1\r\nHost: b\r\n\r\n" of size bytes.
std::string HeadOfSize(std::size_t size)
{
    const std::string_view around = "GET / HTTP/1.1\r\nHost: b\r\n\r\n";
    // The frame is 27 bytes, so a size of 128 puts 101 letters after the slash, between the 5
    // bytes of "GET /" and the other 22. A size below 27 would wrap around in the unsigned
    // subtraction.
    return "GET /" + std::string(size - around.size(), 'a') + std::string(around.substr(5));
}

// The limit is Beast's: a head as long as it is read, one byte more is Beast's to refuse.
TEST(CommonHead, IsReadUpToTheLimit)
{
    std::array<HeaderField, Room> room;
    // Kept in a variable because the same bytes are read twice, here and by Beast.
    const std::string atLimit = HeadOfSize(Limit);
    const auto common = ReadCommonHead(atLimit, Limit, room);
    ASSERT_TRUE(common);
    EXPECT_EQ(common->size, Limit);
    EXPECT_EQ(DifferenceFromBeast(atLimit, Limit, *common), std::nullopt);
    EXPECT_FALSE(ReadCommonHead(HeadOfSize(Limit + 1), Limit, room));
}

} // namespace
