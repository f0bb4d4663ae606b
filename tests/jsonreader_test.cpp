/*
 * Checks ReadJsonItems from three sides: which texts it accepts, the compact text form it builds,
 * and the items that can be reached inside a document. Verdicts come from tables of readable and
 * unreadable texts; where plain JSON grammar decides, RapidJSON must agree, which guards the
 * tables themselves against mistakes. Items are addressed by index, starting from 0 for the whole
 * document, and each index leads both to its text and to the items below it. Depth, length and
 * locale have cases of their own.
 */
#include "commadecimallocale.h"
#include "jsonitems.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace lookups {
namespace {

using namespace std::string_literals;

// UTF-8 form of text without lone surrogates, for the reference reader.
std::string ToUtf8(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400
        // + 0x200 = 0x1F600. The second half is not checked, so a lone high surrogate in front of
        // another character would give a wrong code point; hence the condition on the text.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // The count of bytes after the lead byte, which also picks the lead mark. For U+4E1C it is
        // 2: the lead is E0 | 4 = E4, then the loop takes six bits at a time, at shifts 6 and 0,
        // for B8 and 9C. Entry 0 of the marks is only a filler, as one-byte characters have been
        // dealt with above.
        const int continuationBytes = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
        const unsigned leadMarks[] = {0, 0xC0, 0xE0, 0xF0};
        out += static_cast<char>(leadMarks[continuationBytes] | (c >> (6 * continuationBytes)));
        for (int shift = 6 * (continuationBytes - 1); shift >= 0; shift -= 6)
            out += static_cast<char>(0x80 | ((c >> shift) & 0x3F));
    }
    return out;
}

bool ReferenceReaderAccepts(std::u16string_view text)
{
    const std::string utf8 = ToUtf8(text);
    rapidjson::Document document;
    // Numbers as strings: the reference must not reject numbers that only overflow a double.
    document.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag>(utf8.data(),
                                                                                                  utf8.size());
    // RapidJSON also reports an error when anything but whitespace follows the value, so this is a
    // verdict on the whole text.
    return !document.HasParseError();
}

struct ReadabilityCase
{
    std::u16string text;
    bool readable;
};

ReadabilityCase Readable(std::u16string text) { return {std::move(text), true}; }

ReadabilityCase Unreadable(std::u16string text) { return {std::move(text), false}; }

// gtest finds this overload by the argument's type and uses it to describe the row of a failed
// test, where the expected verdict helps as much as the text.
void PrintTo(const ReadabilityCase &row, std::ostream *os)
{
    *os << (row.readable ? "readable " : "unreadable ") << ::testing::PrintToString(row.text);
}

// gtest ties a TEST_P to the suite it names, not to suites derived from it. Rows instantiated for
// JsonGrammar therefore do not run the tests of Readability.
class Readability : public ::testing::TestWithParam<ReadabilityCase>
{
};

// Plain JSON grammar, where the reference reader must come to the same verdict.
class JsonGrammar : public Readability
{
};

TEST_P(Readability, ReaderGivesExpectedVerdict)
{
    EXPECT_EQ(ReadJsonItems(GetParam().text).has_value(), GetParam().readable);
}

TEST_P(JsonGrammar, ReferenceReaderAgrees)
{
    // Repeats the check of the Readability suite because the grammar rows reach the reader only
    // through this test.
    EXPECT_EQ(ReadJsonItems(GetParam().text).has_value(), GetParam().readable);
    EXPECT_EQ(ReferenceReaderAccepts(GetParam().text), GetParam().readable);
}

INSTANTIATE_TEST_SUITE_P(Values, JsonGrammar,
                         ::testing::Values(Readable(u"{}"), Readable(u"[]"), Readable(u"0"), Readable(u"-0"),
                                           Readable(u"1.50"), Readable(u"2E+3"), Readable(u"-12.5e-07"),
                                           Readable(u"123456789012345678901234567890"), Readable(u"\"text\""),
                                           Readable(u"true"), Readable(u"false"), Readable(u"null"),
                                           Readable(u"[[[]],{}]"), Readable(u"{\"a\":{\"b\":{\"c\":[]}}}")));

// Only space, tab, carriage return and line feed count as whitespace. Form feed, vertical tab,
// no-break space and ideographic space are refused, and so is a text of whitespace alone, which
// has no value.
INSTANTIATE_TEST_SUITE_P(Whitespace, JsonGrammar,
                         ::testing::Values(Readable(u" \t\r\n{ \"a\" : [ 1 , 2 ] } \t\r\n"), Unreadable(u"\f{}"),
                                           Unreadable(u"{}\v"), Unreadable(u"[1,\u00A02]"), Unreadable(u"{}\u3000"),
                                           Unreadable(u""), Unreadable(u" \r\n")));

// A repeated name is no error; the text form and the items keep both members.
INSTANTIATE_TEST_SUITE_P(ObjectsAndArrays, JsonGrammar,
                         ::testing::Values(Readable(u"{\"a\":1,\"a\":2}"), Unreadable(u"{"), Unreadable(u"}"),
                                           Unreadable(u"[1,]"), Unreadable(u"{\"a\":1,}"), Unreadable(u"[,1]"),
                                           Unreadable(u"{,}"), Unreadable(u"[1 2]"), Unreadable(u"[1,,2]"),
                                           Unreadable(u"{\"a\"}"), Unreadable(u"{\"a\" 1}"),
                                           Unreadable(u"{\"a\":1 \"b\":2}"), Unreadable(u"{a:1}"),
                                           Unreadable(u"{'a':1}"), Unreadable(u"{1:1}"), Unreadable(u"[1}"),
                                           Unreadable(u"{\"a\":1]")));

// Exactly one value may fill the text, even where a second one would be readable by itself.
INSTANTIATE_TEST_SUITE_P(ValueFillsText, JsonGrammar,
                         ::testing::Values(Unreadable(u"{} {}"), Unreadable(u"{}x"), Unreadable(u"1 2"),
                                           Unreadable(u"[]]"), Unreadable(u"\"a\"\"b\"")));

// A leading zero must stand alone before the point or exponent, and digits are needed on both
// sides of a point and after an exponent's sign.
INSTANTIATE_TEST_SUITE_P(Numbers, JsonGrammar,
                         ::testing::Values(Unreadable(u"+1"), Unreadable(u".5"), Unreadable(u"01"), Unreadable(u"-01"),
                                           Unreadable(u"00"), Unreadable(u"1."), Unreadable(u"1.e5"), Unreadable(u"1e"),
                                           Unreadable(u"1e+"), Unreadable(u"-"), Unreadable(u"- 1"),
                                           Unreadable(u"0x10"), Unreadable(u"1,5"), Unreadable(u"NaN"),
                                           Unreadable(u"Infinity"), Readable(u"-0.0E-0"), Readable(u"[10,0.25,7e1]")));

INSTANTIATE_TEST_SUITE_P(Literals, JsonGrammar,
                         ::testing::Values(Unreadable(u"True"), Unreadable(u"NULL"), Unreadable(u"tru"),
                                           Unreadable(u"truex"), Unreadable(u"[nul]"), Readable(u"[false,null]")));

INSTANTIATE_TEST_SUITE_P(Strings, JsonGrammar,
                         ::testing::Values(Readable(u"\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9 \\u00E9\""),
                                           Readable(u"\"\\uD83D\\uDE00\""), Readable(u"\"东区 😀\""),
                                           Unreadable(u"\"abc"), Unreadable(u"\"abc\\\""), Unreadable(u"\"a\\x\""),
                                           Unreadable(u"\"\\'\""), Unreadable(u"\"\\U0041\""), Unreadable(u"\"\\u12\""),
                                           Unreadable(u"\"\\u12G4\""), Unreadable(u"\"a\tb\""), Unreadable(u"\"a\nb\""),
                                           Unreadable(u"\"\x1F\""), Unreadable(u"'a'")));

// Rules that the reference reader does not share: the byte order mark, lone
// surrogate escapes and U+0000, which it takes for the end of the text.
INSTANTIATE_TEST_SUITE_P(ByteOrderMark, Readability,
                         ::testing::Values(Readable(u"\uFEFF{}"), Readable(u"\uFEFF \r\n[1]"),
                                           Unreadable(u"\uFEFF\uFEFF{}"), Unreadable(u" \uFEFF{}"),
                                           Unreadable(u"{}\uFEFF"), Unreadable(u"[\uFEFF1]")));

// The third row holds both halves of a pair in the wrong order, so each counts as alone.
INSTANTIATE_TEST_SUITE_P(LoneSurrogates, Readability,
                         ::testing::Values(Readable(u"\"\\uD800\""), Readable(u"\"\\udc00\""),
                                           Readable(u"\"\\uDE00\\uD83D\""), Readable(u"\"\\uD800x\"")));

// Numbers are never turned into machine values, so none is too large or too small.
INSTANTIATE_TEST_SUITE_P(NumberMagnitude, Readability, ::testing::Values(Readable(u"1e400"), Readable(u"-1E-400")));

// The s suffix keeps the length of the literal; without it the string would end at the first NUL
// and {} would be tested instead. A raw U+0000 is refused anywhere, while its escape inside a
// string is read.
INSTANTIATE_TEST_SUITE_P(NulCharacter, Readability,
                         ::testing::Values(Unreadable(u"{}\0"s), Unreadable(u"\0{}"s), Unreadable(u"[1,\0 2]"s),
                                           Unreadable(u"\"a\0b\""s), Readable(u"\"a\\u0000b\"")));

struct TextFormCase
{
    std::u16string text;
    std::u16string textForm;
};

void PrintTo(const TextFormCase &row, std::ostream *os) { *os << ::testing::PrintToString(row.text); }

class TextForm : public ::testing::TestWithParam<TextFormCase>
{
};

TEST_P(TextForm, IsBuiltFromTheReadValues)
{
    const std::optional<JsonItems> document = ReadJsonItems(GetParam().text);
    // Stops before the line below would dereference an empty optional.
    ASSERT_TRUE(document);
    EXPECT_EQ(document->textForm, GetParam().textForm);
}

INSTANTIATE_TEST_SUITE_P(Values, TextForm,
                         ::testing::Values(
                             // Whitespace goes; order, duplicates and the numbers' own characters stay.
                             TextFormCase{u" { \"b\" : 1 , \"a\" : [ 1.50 , 2E+3 , -0.0e-0 ] , \"b\" : null } ",
                                          u"{\"b\":1,\"a\":[1.50,2E+3,-0.0e-0],\"b\":null}"},
                             TextFormCase{u"[ true , false , null , { } , [ ] ]", u"[true,false,null,{},[]]"},
                             TextFormCase{u"\uFEFF1e400", u"1e400"}));

INSTANTIATE_TEST_SUITE_P(Strings, TextForm,
                         ::testing::Values(
                             // Only the double quote gets a backslash again.
                             TextFormCase{u"\"say \\\"hi\\\" \\\\ \\/\"", u"\"say \\\"hi\\\" \\ /\""},
                             TextFormCase{u"\"\\t\\r\\n\\b\\f\"", u"\"\t\r\n\b\f\""},
                             TextFormCase{u"\"a\\u0022b\"", u"\"a\\\"b\""},
                             TextFormCase{u"\"\\u4E1C\\u533a\"", u"\"东区\""}, TextFormCase{u"\"东区\"", u"\"东区\""},
                             TextFormCase{u"\"\\uD83D\\uDE00\"", u"\"\U0001F600\""},
                             TextFormCase{u"\"\\uD800x\\uDC00\"", u"\"\xD800x\xDC00\""},
                             TextFormCase{u"\"\xD800\"", u"\"\xD800\""}, TextFormCase{u"\"\\u0000\"", u"\"\0\""s},
                             TextFormCase{u"{\"\\u0064ata\":\"a\\\"b\"}", u"{\"data\":\"a\\\"b\"}"}));

// Members keep their places and names, and each item is one span of the text form.
class DocumentItems : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The name "a" occurs twice and one name is empty, so a lookup by name could not tell
        // these members apart; only their places can. A failure here keeps the test body from
        // running.
        std::optional<JsonItems> read = ReadJsonItems(uR"({"a": 1, "b": {"c": [2, {"d": 3}]}, "a": "x", "": []})");
        ASSERT_TRUE(read);
        m_document = std::move(*read);
    }

    // Gives the text of the items directly below index, one level deep. The views must not be used
    // after m_document has changed or gone.
    std::vector<std::u16string_view> TextFormsOfItems(std::size_t index) const
    {
        std::vector<std::u16string_view> forms;
        for (const std::size_t item : m_document.ItemsOf(index))
            forms.push_back(m_document.ItemTextForm(item));
        return forms;
    }

    JsonItems m_document;
};

TEST_F(DocumentItems, TopMembersKeepOrderAndDuplicates)
{
    EXPECT_EQ(TextFormsOfItems(0),
              (std::vector<std::u16string_view>{uR"("a":1)", uR"("b":{"c":[2,{"d":3}]})", uR"("a":"x")", uR"("":[])"}));
    // The document itself has no name, so its item text is the whole text form.
    EXPECT_EQ(m_document.ItemTextForm(0), m_document.textForm);
}

TEST_F(DocumentItems, NestedItemsAreReachedLevelByLevel)
{
    // Place 1 is "b", between the two members called "a". The index of a member also stands for
    // its value, so asking for its items goes straight into the object behind the name.
    const std::size_t b = m_document.ItemsOf(0).at(1);
    // front() below needs at least one item.
    ASSERT_EQ(m_document.ItemsOf(b).size(), 1u);
    const std::size_t c = m_document.ItemsOf(b).front();
    EXPECT_EQ(m_document.ItemTextForm(c), uR"("c":[2,{"d":3}])");
    // Array elements carry no name, so their item text form is the value alone.
    EXPECT_EQ(TextFormsOfItems(c), (std::vector<std::u16string_view>{u"2", uR"({"d":3})"}));
}

TEST_F(DocumentItems, ScalarsAndEmptyValuesHaveNoItems)
{
    const std::vector<std::size_t> top = m_document.ItemsOf(0);
    // Places 0, 2 and 3 are the number, the string and the empty array; place 1 is left out
    // because it does have items.
    EXPECT_TRUE(m_document.ItemsOf(top.at(0)).empty());
    EXPECT_TRUE(m_document.ItemsOf(top.at(2)).empty());
    EXPECT_TRUE(m_document.ItemsOf(top.at(3)).empty());
}

// Wraps a 0 in depth layers: opener {"a": and closer } with depth 2 give {"a":{"a":0}}. The 0
// itself adds no level.
std::u16string Nested(std::u16string_view opener, std::u16string_view closer, std::size_t depth)
{
    std::u16string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += opener;
    text += u"0";
    for (std::size_t i = 0; i < depth; ++i)
        text += closer;
    return text;
}

// The limit is inclusive, and arrays and objects count towards the same depth: the mixed opener
// adds two levels at a time, so half as many repetitions suffice. The last two rows are
// well-formed, which leaves their depth as the only ground for refusal.
INSTANTIATE_TEST_SUITE_P(NestingDepth, Readability,
                         ::testing::Values(Readable(Nested(u"[", u"]", MaxJsonDepth)),
                                           Unreadable(Nested(u"[", u"]", MaxJsonDepth + 1)),
                                           Readable(Nested(u"{\"a\":", u"}", MaxJsonDepth)),
                                           Unreadable(Nested(u"{\"a\":", u"}", MaxJsonDepth + 1)),
                                           Readable(Nested(u"[{\"a\":", u"}]", MaxJsonDepth / 2)),
                                           // Hostile depths must be refused without exhausting the call stack.
                                           Unreadable(std::u16string(100'000, u'[')),
                                           Unreadable(Nested(u"[", u"]", 100'000)),
                                           Unreadable(Nested(u"{\"a\":", u"}", 100'000))));

TEST(LongDocument, ManyItemsAreAllKept)
{
    // The first 0 stands outside the loop, which starts at 1 and adds 99,999 more. The text has no
    // whitespace, so its text form must equal it.
    std::u16string text = u"[0";
    for (int i = 1; i < 100'000; ++i)
        text += u",0";
    text += u"]";
    const std::optional<JsonItems> document = ReadJsonItems(text);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->ItemsOf(0).size(), 100'000u);
    EXPECT_EQ(document->textForm, text);
}

// Numbers are kept as written, so a locale with a comma as its decimal
// separator changes neither what is readable nor the text form.
TEST(CommaDecimalLocaleTest, PointStaysTheDecimalSeparator)
{
    // Lives to the end of the test, so the reads below run under this locale.
    const CommaDecimalLocale german;
    if (!german.Active())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed here";
    const std::optional<JsonItems> document = ReadJsonItems(u"[1.5,-2.25e3,1000]");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->textForm, u"[1.5,-2.25e3,1000]");
    // Three items show that the comma still separates elements and is not taken into a number.
    EXPECT_EQ(document->ItemsOf(0).size(), 3u);
    // A number parser that followed the locale could read this as one and a half.
    EXPECT_FALSE(ReadJsonItems(u"1,5"));
}

} // namespace
} // namespace lookups
