/*
 * Checks how FormatLocationAnswer turns the UTF-16 JSON text of a location answer into one of
 * three outcomes: text to show, data without text, or no usable data. Many rows start from one
 * worked answer, change one member through the helpers at the top, and expect the matching part of
 * the text to change. The text comes from positions 0, 2, 4, 6, 10 and 12 of "data", whatever the
 * names there. Ordinary rows run twice, once under a comma-decimal locale; large answers are built
 * inside their own tests.
 */
#include "commadecimallocale.h"
#include "locationanswer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lookups {

// GoogleTest finds this by argument-dependent lookup, which would not look in the unnamed
// namespace below. An alternative added to the outcome needs a branch here, or std::get throws
// while a failure is being printed.
void PrintTo(const LocationOutcome &outcome, std::ostream *os)
{
    if (std::holds_alternative<NoData>(outcome))
        *os << "NoData";
    else if (std::holds_alternative<NoText>(outcome))
        *os << "NoText";
    else
        *os << "HasText " << ::testing::PrintToString(std::get<HasText>(outcome).text);
}

namespace {

using namespace std::string_literals;

// Thirteen members are the fewest that give text. The seven at positions 1, 3, 5, 7, 8, 9 and 11
// are not shown, and the empty a8 still takes up a position.
const std::u16string WorkedExample =
    uR"({"n":0,"data":{"country":"Examplia","a1":"E1","area":"东区","a3":"3","region":"North","a5":"5",)"
    uR"("city":"Riverton","a7":"7","a8":"","a9":"-1","isp":"NetCo","a11":"11","ip":"192.0.2.7"}})";

// At each shown position the quotes and colons go and that position's own key word is replaced:
// country by nothing, the other five by a line break. Hence five breaks, and none at either end.
const std::u16string WorkedExampleText = u"Examplia\r\n东区\r\nNorth\r\nRiverton\r\nNetCo\r\n192.0.2.7";

// The members of the worked example's "data" at positions 0 to count - 1. Positions
// past 12 hold members full of key words, none of which may ever show.
std::vector<std::u16string> ExampleMembers(std::size_t count = 13)
{
    // Same members in the same order as WorkedExample, so an index here is a position in "data". A
    // change to one has to be made to the other and to the parts in ExampleTextWithPart.
    std::vector<std::u16string> members{uR"("country":"Examplia")",
                                        uR"("a1":"E1")",
                                        uR"("area":"东区")",
                                        uR"("a3":"3")",
                                        uR"("region":"North")",
                                        uR"("a5":"5")",
                                        uR"("city":"Riverton")",
                                        uR"("a7":"7")",
                                        uR"("a8":"")",
                                        uR"("a9":"-1")",
                                        uR"("isp":"NetCo")",
                                        uR"("a11":"11")",
                                        uR"("ip":"192.0.2.7")"};
    // std::min keeps resize from growing the vector, which would add empty members and leave bare
    // commas in the object. A count of 12 drops "ip"; 14 keeps all thirteen and gets one filler
    // below.
    members.resize(std::min(count, members.size()));
    while (members.size() < count)
        members.push_back(uR"("country":{"city":"area region isp ip"})");
    return members;
}

std::u16string Joined(const std::vector<std::u16string> &parts, std::u16string_view separator)
{
    std::u16string text;
    for (const std::u16string &part : parts) {
        // Compares addresses, not texts, so a later part equal to the first still gets its
        // separator. An empty vector never reaches front().
        if (&part != &parts.front())
            text += separator;
        text += part;
    }
    return text;
}

// Members are pasted in unchecked, so a row can make broken JSON: the member "ip":"1", leaves a
// comma before the closing brace.
std::u16string ObjectOf(const std::vector<std::u16string> &members) { return u"{" + Joined(members, u",") + u"}"; }

std::u16string AnswerWithData(std::u16string_view data) { return u"{\"n\":0,\"data\":" + std::u16string{data} + u"}"; }

// The worked example with the member at one position of "data" replaced.
std::u16string ExampleWithMember(std::size_t position, std::u16string_view member)
{
    std::vector<std::u16string> members = ExampleMembers();
    // Replaces name and value together and keeps the count at thirteen. A position past 12 throws
    // instead of quietly testing something else.
    members.at(position) = member;
    return AnswerWithData(ObjectOf(members));
}

// The worked example's display text with one of its six parts (0 to 5) replaced.
HasText ExampleTextWithPart(std::size_t part, std::u16string_view text)
{
    // Parts 0 to 5 stand for positions 0, 2, 4, 6, 10 and 12, so a row that changes member 10
    // changes part 4. The replacement is what follows the position's line break, without the break
    // itself.
    std::vector<std::u16string> parts{u"Examplia", u"东区", u"North", u"Riverton", u"NetCo", u"192.0.2.7"};
    parts.at(part) = text;
    return HasText{Joined(parts, u"\r\n")};
}

// Nested(2) gives [[0]]. The depth counts these arrays only; the objects around them come on top
// when a row reckons the nesting limit.
std::u16string Nested(std::size_t depth) { return std::u16string(depth, u'[') + u"0" + std::u16string(depth, u']'); }

// One answer and the outcome it must give. The name becomes part of the test's name, so it may
// hold only letters, digits and underscores and must be unique within its instantiation.
struct AnswerCase
{
    std::string name;
    std::u16string answer;
    LocationOutcome expected;
};

void PrintTo(const AnswerCase &row, std::ostream *os) { *os << row.name; }

class FormatLocationAnswerTest : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(FormatLocationAnswerTest, GivesExpectedOutcome)
{
    EXPECT_EQ(FormatLocationAnswer(GetParam().answer), GetParam().expected);
}

// Where the session's locale writes 1.5 as 1,5, every row comes out just the same.
TEST_P(FormatLocationAnswerTest, GivesTheSameOutcomeUnderACommaDecimalLocale)
{
    // A decimal comma would show in NumberWithTrailingZero, where 1.50 must not become 1,50. Where
    // the locale is not installed the test is skipped, so it proves nothing there.
    const CommaDecimalLocale german;
    if (!german.Active())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed here";
    EXPECT_EQ(FormatLocationAnswer(GetParam().answer), GetParam().expected);
}

std::string RowName(const ::testing::TestParamInfo<AnswerCase> &info) { return info.param.name; }

// Twelve items give NoText, thirteen give text, and further ones change nothing. Only elements and
// members count, so a string of sixteen letters or a number of thirteen digits gives NoText. In
// ThirteenElements the shown 0, 2, 4, 6, 10 and 12 run together as 02461012, as no key word is
// there to become a break.
INSTANTIATE_TEST_SUITE_P(
    ItemCount, FormatLocationAnswerTest,
    ::testing::Values(
        AnswerCase{"WorkedExample", WorkedExample, HasText{WorkedExampleText}},
        AnswerCase{"FourteenMembers", AnswerWithData(ObjectOf(ExampleMembers(14))), HasText{WorkedExampleText}},
        AnswerCase{"FortyMembers", AnswerWithData(ObjectOf(ExampleMembers(40))), HasText{WorkedExampleText}},
        AnswerCase{"TwelveMembers", AnswerWithData(ObjectOf(ExampleMembers(12))), NoText{}},
        AnswerCase{"EmptyObject", AnswerWithData(u"{}"), NoText{}},
        AnswerCase{"EmptyArray", AnswerWithData(u"[]"), NoText{}},
        AnswerCase{"TwelveElements", AnswerWithData(u"[0,1,2,3,4,5,6,7,8,9,10,11]"), NoText{}},
        // Line breaks come only from key words.
        AnswerCase{"ThirteenElements", AnswerWithData(u"[0,1,2,3,4,5,6,7,8,9,10,11,12]"), HasText{u"02461012"}},
        AnswerCase{"ArrayOfStrings",
                   AnswerWithData(uR"(["country X","a1","area Y","a3","region Z","a5","city Q","a7","a8","a9",)"
                                  uR"("isp P","a11","ip 1"])"),
                   HasText{u" X\r\n Y\r\n Z\r\n Q\r\n P\r\n 1"}},
        AnswerCase{"DataIsLongString", AnswerWithData(u"\"abcdefghijklmnop\""), NoText{}},
        AnswerCase{"DataIsNumber", AnswerWithData(u"1234567890123"), NoText{}},
        AnswerCase{"DataIsTrue", AnswerWithData(u"true"), NoText{}},
        AnswerCase{"DataIsFalse", AnswerWithData(u"false"), NoText{}},
        AnswerCase{"DataIsNull", AnswerWithData(u"null"), NoText{}}),
    RowName);

INSTANTIATE_TEST_SUITE_P(
    FindingData, FormatLocationAnswerTest,
    ::testing::Values(AnswerCase{"FirstOfTwoDataDecidesForText",
                                 u"{\"data\":" + ObjectOf(ExampleMembers()) + u",\"data\":\"x\"}",
                                 HasText{WorkedExampleText}},
                      AnswerCase{"FirstOfTwoDataDecidesForNoText",
                                 u"{\"data\":{},\"data\":" + ObjectOf(ExampleMembers()) + u"}", NoText{}},
                      AnswerCase{"NameWithEscapes", u"{\"\\u0064at\\u0061\":" + ObjectOf(ExampleMembers()) + u"}",
                                 HasText{WorkedExampleText}},
                      AnswerCase{"NoDataMember", uR"({"n":0,"info":{}})", NoData{}},
                      AnswerCase{"CapitalisedName", u"{\"Data\":" + ObjectOf(ExampleMembers()) + u"}", NoData{}},
                      AnswerCase{"UpperCaseName", u"{\"DATA\":" + ObjectOf(ExampleMembers()) + u"}", NoData{}},
                      AnswerCase{"NameWithSpace", u"{\"data \":" + ObjectOf(ExampleMembers()) + u"}", NoData{}},
                      AnswerCase{"DataOnlyNested", u"{\"result\":" + WorkedExample + u"}", NoData{}},
                      AnswerCase{"TopArrayHoldingAnswer", u"[" + WorkedExample + u"]", NoData{}},
                      AnswerCase{"TopString", u"\"data\"", NoData{}}, AnswerCase{"TopNumber", u"13", NoData{}},
                      AnswerCase{"TopTrue", u"true", NoData{}}, AnswerCase{"TopFalse", u"false", NoData{}},
                      AnswerCase{"TopNull", u"null", NoData{}}),
    RowName);

// The whole answer must be one well-formed JSON value, so a fault after "data" gives NoData too,
// not the part read so far. U+00A0 and a second byte order mark are not trimmed and so make the
// answer unreadable. The s suffix keeps the characters after the NUL, where a plain literal would
// end.
INSTANTIATE_TEST_SUITE_P(
    Unreadable, FormatLocationAnswerTest,
    ::testing::Values(AnswerCase{"Empty", u"", NoData{}},
                      AnswerCase{"OnlySpacesAndControls", u" \t\r\n\0\x1F "s, NoData{}},
                      AnswerCase{"HtmlPage", u"<html><body>502 Bad Gateway</body></html>", NoData{}},
                      AnswerCase{"SecondValueAfterwards", WorkedExample + u"{}", NoData{}},
                      AnswerCase{"TrailingText", WorkedExample + u" ok", NoData{}},
                      AnswerCase{"TrailingComma", WorkedExample + u",", NoData{}},
                      AnswerCase{"Truncated", WorkedExample.substr(0, WorkedExample.size() - 1), NoData{}},
                      AnswerCase{"TrailingCommaInData", ExampleWithMember(12, uR"("ip":"1",)"), NoData{}},
                      AnswerCase{"InvalidEscape", ExampleWithMember(12, uR"("ip":"\x41")"), NoData{}},
                      AnswerCase{"LeadingZero", ExampleWithMember(12, uR"("ip":01)"), NoData{}},
                      AnswerCase{"ControlCharacterBetweenTokens", u"{\x01" + WorkedExample.substr(1), NoData{}},
                      AnswerCase{"NoBreakSpaceBeforeAnswer", u"\u00A0" + WorkedExample, NoData{}},
                      AnswerCase{"TwoByteOrderMarks", u"\uFEFF\uFEFF" + WorkedExample, NoData{}},
                      AnswerCase{"TooDeepAtShownPosition", ExampleWithMember(2, u"\"area\":" + Nested(600)), NoData{}},
                      AnswerCase{"HostileNesting", u"{\"data\":" + std::u16string(100'000, u'['), NoData{}},
                      AnswerCase{"HostileNestingClosed", AnswerWithData(Nested(100'000)), NoData{}}),
    RowName);

// Blanks and control characters are dropped at both ends, and one byte order mark in front,
// whether blanks stand before or after it.
INSTANTIATE_TEST_SUITE_P(
    Trimming, FormatLocationAnswerTest,
    ::testing::Values(
        AnswerCase{"SpacesAndControlsAround", u" \t\r\n\0"s + WorkedExample + u"\0\x01\x1F \r\n"s,
                   HasText{WorkedExampleText}},
        AnswerCase{"ByteOrderMark", u"\uFEFF" + WorkedExample, HasText{WorkedExampleText}},
        AnswerCase{"ByteOrderMarkAfterLineBreak", u"\r\n\uFEFF" + WorkedExample, HasText{WorkedExampleText}},
        AnswerCase{"ByteOrderMarkThenSpaces", u"\uFEFF \r\n" + WorkedExample, HasText{WorkedExampleText}}),
    RowName);

// Each position replaces only its own key word: region at position 0 stays, while area_code at
// position 2 becomes a break and _code. Matching runs left to right without overlap, so arearea
// gives a break and rea. Strings are shown decoded, but an escaped quote leaves its backslash:
// \"hi\" becomes \hi\. Numbers keep their spelling, as in 2E+3, and a lone surrogate passes
// through unchanged.
INSTANTIATE_TEST_SUITE_P(
    ShownText, FormatLocationAnswerTest,
    ::testing::Values(
        AnswerCase{"NamesAreNotLookedUp", ExampleWithMember(0, uR"("region":"Examplia")"),
                   ExampleTextWithPart(0, u"regionExamplia")},
        AnswerCase{"KeyWordsAtHiddenPositions", ExampleWithMember(1, uR"("country":"ip")"), HasText{WorkedExampleText}},
        AnswerCase{"OtherNameAtAreaPosition", ExampleWithMember(2, uR"("area_code":5)"),
                   ExampleTextWithPart(1, u"_code5")},
        // The key word in the value is replaced too, leaving an empty line behind the city.
        AnswerCase{"KeyWordInValue", ExampleWithMember(6, uR"("city":"Capital city")"),
                   ExampleTextWithPart(3, u"Capital \r\n")},
        AnswerCase{"OccurrencesDoNotOverlap", ExampleWithMember(2, uR"("area":"arearea")"),
                   ExampleTextWithPart(1, u"\r\nrea")},
        AnswerCase{"EscapedKeyWordInName", ExampleWithMember(0, uR"("\u0063ountry":"Examplia")"),
                   HasText{WorkedExampleText}},
        AnswerCase{"KeyWordNamesWithEmptyValues",
                   AnswerWithData(uR"({"country":"","a1":"","area":"","a3":"","region":"","a5":"","city":"",)"
                                  uR"("a7":"","a8":"","a9":"","isp":"","a11":"","ip":""})"),
                   HasText{u"\r\n\r\n\r\n\r\n\r\n"}},
        AnswerCase{"EscapedQuotesKeepBackslash", ExampleWithMember(6, uR"("city":"\"hi\"")"),
                   ExampleTextWithPart(3, u"\\hi\\")},
        AnswerCase{"ColonsRemovedFromAddress", ExampleWithMember(12, uR"("ip":"2001:db8::1")"),
                   ExampleTextWithPart(5, u"2001db81")},
        AnswerCase{"ColonRemovedFromArea", ExampleWithMember(2, uR"("area":"a:b")"), ExampleTextWithPart(1, u"ab")},
        AnswerCase{"NestedObject", ExampleWithMember(4, uR"("region":{"k":"v"})"), ExampleTextWithPart(2, u"{kv}")},
        AnswerCase{"NestedArray", ExampleWithMember(4, uR"("region":[1, "v", []])"),
                   ExampleTextWithPart(2, u"[1,v,[]]")},
        AnswerCase{"NullValue", ExampleWithMember(10, uR"("isp":null)"), ExampleTextWithPart(4, u"null")},
        AnswerCase{"TrueValue", ExampleWithMember(10, uR"("isp":true)"), ExampleTextWithPart(4, u"true")},
        AnswerCase{"NumberWithTrailingZero", ExampleWithMember(0, uR"("country":1.50)"),
                   ExampleTextWithPart(0, u"1.50")},
        AnswerCase{"NumberWithExponent", ExampleWithMember(12, uR"("ip":2E+3)"), ExampleTextWithPart(5, u"2E+3")},
        AnswerCase{"EscapedNonAscii", ExampleWithMember(2, uR"("area":"\u4e1c\u533A")"), HasText{WorkedExampleText}},
        AnswerCase{"EscapesDecodedAndShownPlain", ExampleWithMember(10, uR"("isp":"Net\tCo\\\/")"),
                   ExampleTextWithPart(4, u"Net\tCo\\/")},
        AnswerCase{"LoneHighSurrogate", ExampleWithMember(6, uR"("city":"\uD800")"), ExampleTextWithPart(3, u"\xD800")},
        AnswerCase{"LoneLowSurrogate", ExampleWithMember(6, uR"("city":"x\uDC00")"),
                   ExampleTextWithPart(3, u"x\xDC00")},
        AnswerCase{"SurrogatePair", ExampleWithMember(6, uR"("city":"\uD83D\uDE00")"),
                   ExampleTextWithPart(3, u"\U0001F600")},
        AnswerCase{"NestingWithinDepthLimit", ExampleWithMember(4, u"\"region\":" + Nested(100)),
                   ExampleTextWithPart(2, Nested(100))}),
    RowName);

// Answers of the sizes a hostile service can send: each row checks the outcome only.
std::u16string Repeated(std::u16string_view item, std::size_t count)
{
    // Repeated(u"7", 3) gives 7,7,7. The same form serves for answers and for expected text, since
    // commas between nested items are shown.
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += u',';
        text += item;
    }
    return text;
}

// Built when its test runs: together these answers come to tens of MiB, which every start of the
// test program would make otherwise, once for each test that the build registers.
struct LargeAnswerCase
{
    std::string name;
    // A plain function pointer, so the lambdas below cannot capture and build their case from
    // constants and helpers.
    AnswerCase (*make)();
};

void PrintTo(const LargeAnswerCase &row, std::ostream *os) { *os << row.name; }

class FormatLargeAnswerTest : public ::testing::TestWithParam<LargeAnswerCase>
{
};

TEST_P(FormatLargeAnswerTest, GivesExpectedOutcome)
{
    // Kept in a local so that the answer and the expected outcome come from a single call. The
    // rows leave the inner name empty, as the test is named after the outer one.
    const AnswerCase row = GetParam().make();
    EXPECT_EQ(FormatLocationAnswer(row.answer), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    LargeAnswers, FormatLargeAnswerTest,
    ::testing::Values(
        LargeAnswerCase{
            "MillionNumbersInData",
            [] {
                return AnswerCase{"", AnswerWithData(u"[" + Repeated(u"0", 1'000'000) + u"]"), HasText{u"000000"}};
            }},
        LargeAnswerCase{"MillionNumbersBeforeData",
                        [] {
                            return AnswerCase{"",
                                              u"{\"pad\":[" + Repeated(u"7", 1'000'000) + u"],\"data\":" +
                                                  ObjectOf(ExampleMembers()) + u"}",
                                              HasText{WorkedExampleText}};
                        }},
        LargeAnswerCase{"SmallObjectsAfterData",
                        [] {
                            return AnswerCase{"",
                                              u"{\"data\":" + ObjectOf(ExampleMembers()) + u",\"pad\":[" +
                                                  Repeated(uR"({"city":{"ip":[1]}})", 100'000) + u"]}",
                                              HasText{WorkedExampleText}};
                        }},
        LargeAnswerCase{"SmallObjectsInData",
                        [] {
                            // Braces stay while quotes and colons go, so each of the six shown
                            // elements gives {a{b1}}. They hold no key word to become a break,
                            // hence the empty separator.
                            return AnswerCase{"", AnswerWithData(u"[" + Repeated(uR"({"a":{"b":1}})", 100'000) + u"]"),
                                              HasText{Joined(std::vector<std::u16string>(6, u"{a{b1}}"), u"")}};
                        }},
        LargeAnswerCase{"LongStringAtHiddenPosition",
                        [] {
                            return AnswerCase{
                                "", ExampleWithMember(11, u"\"a11\":\"" + std::u16string(1'000'000, u'x') + u"\""),
                                HasText{WorkedExampleText}};
                        }},
        LargeAnswerCase{"ShownItemIsLargeNestedValue",
                        [] {
                            // Each {"k":"v:"} loses its quotes and both colons, the one inside the
                            // string too, and becomes {kv}.
                            return AnswerCase{
                                "", ExampleWithMember(4, u"\"region\":[" + Repeated(uR"({"k":"v:"})", 100'000) + u"]"),
                                ExampleTextWithPart(2, u"[" + Repeated(u"{kv}", 100'000) + u"]")};
                        }},
        // The top object and "data" take two of the levels allowed.
        LargeAnswerCase{"NestingAtTheBound",
                        [] {
                            // The top object, "data" and 510 arrays make 512 levels, the deepest
                            // nesting still read.
                            return AnswerCase{"", ExampleWithMember(4, u"\"region\":" + Nested(510)),
                                              ExampleTextWithPart(2, Nested(510))};
                        }},
        LargeAnswerCase{"NestingPastTheBound",
                        [] {
                            // One array more makes 513 levels, and the whole answer gives NoData,
                            // not a text that lacks the region.
                            return AnswerCase{"", ExampleWithMember(4, u"\"region\":" + Nested(511)), NoData{}};
                        }},
        LargeAnswerCase{"NestingPastTheBoundAfterData",
                        [] {
                            // This padding lies beside "data", so only the top object adds to its
                            // 512 arrays: 513 again. Reading must therefore go on after "data",
                            // although its text is complete by then.
                            return AnswerCase{
                                "", u"{\"data\":" + ObjectOf(ExampleMembers()) + u",\"pad\":" + Nested(512) + u"}",
                                NoData{}};
                        }}),
    [](const ::testing::TestParamInfo<LargeAnswerCase> &info) { return info.param.name; });

// Replacement and removal must stay linear: an answer of a few hundred
// thousand key words and colons would take far too long otherwise.
TEST(FormatLocationAnswerLongText, EveryKeyWordAndColonIsHandled)
{
    constexpr std::size_t repeats = 200'000;
    std::u16string value;
    for (std::size_t i = 0; i < repeats; ++i)
        value += u"ip:";
    std::u16string expectedPart;
    for (std::size_t i = 0; i < repeats; ++i)
        expectedPart += u"\r\n";
    // The break for the member's own name is the separator that ExampleTextWithPart puts before
    // part 5, so expectedPart holds only the 200,000 breaks from the value; the colons leave
    // nothing.
    EXPECT_EQ(FormatLocationAnswer(ExampleWithMember(12, u"\"ip\":\"" + value + u"\"")),
              LocationOutcome{ExampleTextWithPart(5, expectedPart)});
}

} // namespace
} // namespace lookups
