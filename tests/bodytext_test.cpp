/*
 * Checks how DecodeBodyText chooses a character set from the content type and the body, and the
 * exact UTF-16 text it then makes of the bytes. One test runs over four tables, split by what
 * decides: a charset in the header, no usable name at all, a meta element in HTML, or the
 * declaration and leading bytes of XML. Many rows use the bytes E4 BD A0, which are one character
 * in UTF-8 and three when mapped byte for byte, so a wrong choice shows in the text.
 */
#include "bodytext.h"
#include "casetable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A row gives the input and the whole expected text: markup, blanks and byte order marks are not
// dropped from it. Strings holding zero bytes need an explicit length, as a plain literal would
// end at the first one.
struct DecodeCase
{
    // Becomes part of the test's name, so it must be unique within its table and made of letters,
    // digits and underscores.
    const char *name;
    // The whole header value with its parameters; empty stands for a response that names no type.
    std::string contentType;
    std::string body;
    std::u16string expected;
};

class DecodeBodyTextTest : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(DecodeBodyTextTest, DecodesByTheNamedCharacterSet)
{
    const DecodeCase &decodeCase = GetParam();
    EXPECT_EQ(lookups::DecodeBodyText(decodeCase.contentType, decodeCase.body), decodeCase.expected);
}

// "\xC4\xE3\xBA\xC3" is 你好 in GB2312 and GBK; "\x81\x40" (丂) exists in GBK only.
const DecodeCase HeaderCharsetCases[] = {
    {"Gb2312ReadAsGbk", "text/html; charset=GB2312", "\xC4\xE3\xBA\xC3\x81\x40", u"你好丂"},
    {"Gb2312AnyCase", "text/plain; charset=gb2312", "\x81\x40", u"丂"},
    {"Utf8", "text/plain; charset=utf-8", "\xE4\xBD\xA0\xE5\xA5\xBD", u"你好"},
    {"QuotedName", "text/plain; charset=\"UTF-8\"", "\xE4\xBD\xA0", u"你"},
    {"ParameterNameAnyCase", "text/plain; CharSet=Utf-8", "\xE4\xBD\xA0", u"你"},
    {"AmongOtherParameters", "text/plain;format=flowed ;  charset=utf-8 ; delsp=yes", "\xE4\xBD\xA0", u"你"},
    {"QuotedSemicolonIsNoSeparator", "text/plain; x=\"a;charset=gbk\"; charset=utf-8", "\xE4\xBD\xA0", u"你"},
    {"SingleByteTable", "text/plain; charset=windows-1252", "\x80\x93", u"\u20AC\u201C"},
    {"InvalidBytesReplaced", "text/plain; charset=utf-8",
     "a\xFF"
     "b",
     u"a\uFFFDb"},
    {"NothingTrimmed", "text/plain; charset=utf-8", "\xEF\xBB\xBF  hi \r\n\t", u"\uFEFF  hi \r\n\t"},
    // JSON is UTF-8 where the header names no charset; a named one still counts.
    {"JsonWithoutCharset", "application/json", "{\"a\":\"\xE4\xBD\xA0\"}", u"{\"a\":\"你\"}"},
    {"JsonSuffixWithoutCharset", "application/geo+json", "\xE4\xBD\xA0", u"你"},
    {"JsonBrokenUtf8Replaced", "application/json", "\"\xE4\xBD\"", u"\"\uFFFD\""},
    {"JsonWithNamedCharset", "application/json; charset=GBK", "\xC4\xE3", u"你"},
};
// The bytes 81 40 under the name GB2312 must give a character that only GBK has, which shows that
// the wider set is used for the narrower name. InvalidBytesReplaced splits its literal because the
// letter b would otherwise be read as a further hex digit of the escape before it.
INSTANTIATE_TEST_SUITE_P(HeaderCharset, DecodeBodyTextTest, testing::ValuesIn(HeaderCharsetCases),
                         CaseName<DecodeCase>);

// Without a usable name every byte becomes the character of the same number, never a
// replacement character nor a multi-byte sequence.
const DecodeCase ByteForByteCases[] = {
    {"NoContentType", "", "A\x80\xE4\xBD\xA0\xFF", u"A\u0080\u00E4\u00BD\u00A0\u00FF"},
    {"NonTextTypeWithoutCharset", "application/octet-stream", "{\"a\":\"\xE4\xBD\xA0\"}",
     u"{\"a\":\"\u00E4\u00BD\u00A0\"}"},
    {"TextTypeDefaultsToLatin1", "text/plain", "caf\xE9\x80", u"caf\u00E9\u0080"},
    {"UnknownName", "text/plain; charset=x-no-such-set", "\x80\xE4\xBD\xA0", u"\u0080\u00E4\u00BD\u00A0"},
    {"EmptyName", "text/plain; charset=\"\"", "\xE4\xBD\xA0", u"\u00E4\u00BD\u00A0"},
    {"NameWithConverterOptions", "text/plain; charset=\"utf-8,swaplfnl\"", "\xE4\xBD\xA0", u"\u00E4\u00BD\u00A0"},
    {"NameWithSpace", "text/plain; charset=\"utf-8 \"", "\xE4\xBD\xA0", u"\u00E4\u00BD\u00A0"},
    {"NulInsideName", std::string("text/plain; charset=utf-8\0x", 27), "\xE4\xBD\xA0", u"\u00E4\u00BD\u00A0"},
    {"ZeroBytesKept", "application/octet-stream", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
};
// A name must match as it stands: a blank inside the quotes, an option after a comma or a zero
// byte makes it unusable, even though each of these begins with utf-8. The length 27 in
// NulInsideName takes in the zero byte and the x after it; without it the header would end at a
// good utf-8 and the row would test nothing new.
INSTANTIATE_TEST_SUITE_P(ByteForByte, DecodeBodyTextTest, testing::ValuesIn(ByteForByteCases), CaseName<DecodeCase>);

// A meta element in the head outweighs the header: the first row's header says ISO-8859-1, yet the
// three bytes become one character. It does not count inside a comment, in the body, under another
// attribute's name or in a type other than HTML.
const DecodeCase HtmlMetaCases[] = {
    {"MetaCharsetReplacesHeader", "text/html; charset=ISO-8859-1",
     "<html><head><title>t</title><meta charset=\"utf-8\"></head>\xE4\xBD\xA0",
     u"<html><head><title>t</title><meta charset=\"utf-8\"></head>你"},
    {"MetaHttpEquiv", "text/html",
     "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\xC4\xE3",
     u"<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">你"},
    {"MetaUpperCaseUnquoted", "text/html", "<HEAD><META CHARSET=UTF-8>\xE4\xBD\xA0", u"<HEAD><META CHARSET=UTF-8>你"},
    {"ContentBeforeHttpEquiv", "text/html",
     "<meta content='text/html;charset=utf-8' http-equiv='content-type'>\xE4\xBD\xA0",
     u"<meta content='text/html;charset=utf-8' http-equiv='content-type'>你"},
    {"MetaInBodyIgnored", "text/html; charset=utf-8", "<head></head><body><meta charset=gbk>\xE4\xBD\xA0",
     u"<head></head><body><meta charset=gbk>你"},
    {"MetaInCommentIgnored", "text/html; charset=utf-8", "<!-- <meta charset=gbk> -->\xE4\xBD\xA0",
     u"<!-- <meta charset=gbk> -->你"},
    {"OtherMetaIgnored", "text/html; charset=utf-8", "<meta name=\"charset\" content=\"gbk\">\xE4\xBD\xA0",
     u"<meta name=\"charset\" content=\"gbk\">你"},
    {"MetaOnlyForHtml", "text/plain; charset=utf-8", "<meta charset=gbk>\xE4\xBD\xA0", u"<meta charset=gbk>你"},
    {"UnknownMetaNameMapsBytes", "text/html; charset=utf-8", "<meta charset=x-none>\xE4",
     u"<meta charset=x-none>\u00E4"},
    {"EmptyMetaNameDecidesNothing", "text/html; charset=utf-8", "<meta charset=\"\"><meta charset=gbk>\xC4\xE3",
     u"<meta charset=\"\"><meta charset=gbk>你"},
    {"UnterminatedMeta", "text/html; charset=utf-8", "\xE4\xBD\xA0<meta charset=\"gbk", u"你<meta charset=\"gbk"},
};
// An empty and an unknown meta name differ. The empty one is passed over, so the gbk in the next
// element still decides; the unknown one does decide, and E4 becomes U+00E4 although the header
// says utf-8. A meta element cut off before its end leaves the header's name in force.
INSTANTIATE_TEST_SUITE_P(HtmlMeta, DecodeBodyTextTest, testing::ValuesIn(HtmlMetaCases), CaseName<DecodeCase>);

// A charset in the header comes before the declaration, and the declaration before the type's
// default. That default is UTF-8 for application types but ASCII for text/xml, where the byte E9
// becomes a replacement character.
const DecodeCase XmlCases[] = {
    {"Declaration", "application/xml", "<?xml version=\"1.0\" encoding=\"GB2312\"?><a>\xC4\xE3</a>",
     u"<?xml version=\"1.0\" encoding=\"GB2312\"?><a>你</a>"},
    {"DeclarationSingleQuotesSuffixType", "application/rss+xml", "<?xml version='1.0' encoding='gbk'?>\xC4\xE3",
     u"<?xml version='1.0' encoding='gbk'?>你"},
    {"ApplicationDefaultsToUtf8", "application/xml", "<a>\xE4\xBD\xA0</a>", u"<a>你</a>"},
    {"DeclarationWithoutEncoding", "application/xml", "<?xml version=\"1.0\"?>\xE4\xBD\xA0",
     u"<?xml version=\"1.0\"?>你"},
    {"TextTypeDefaultsToAscii", "text/xml", "<a>\xE9</a>", u"<a>\uFFFD</a>"},
    {"TextTypeUsesDeclaration", "text/xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\xE4\xBD\xA0",
     u"<?xml version=\"1.0\" encoding=\"utf-8\"?>你"},
    {"HeaderCharsetOutweighsDeclaration", "text/xml; charset=utf-8",
     "<?xml version=\"1.0\" encoding=\"gbk\"?>\xE4\xBD\xA0", u"<?xml version=\"1.0\" encoding=\"gbk\"?>你"},
    {"Utf16LittleEndianMarkKept", "application/xml", std::string("\xFF\xFE<\0a\0>\0", 8), u"\uFEFF<a>"},
    {"Utf16BigEndianWithoutMark", "application/xml", std::string("\0<\0?\0x\0m\0l", 10), u"<?xml"},
    {"Utf8MarkOutweighsDeclaration", "application/xml",
     "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"gbk\"?>\xE4\xBD\xA0",
     u"\uFEFF<?xml version=\"1.0\" encoding=\"gbk\"?>你"},
    {"DeclarationNotAtStartIgnored", "application/xml", " <?xml version=\"1.0\" encoding=\"gbk\"?>\xE4\xBD\xA0",
     u" <?xml version=\"1.0\" encoding=\"gbk\"?>你"},
    {"EmptyDeclaredNameDecidesNothing", "application/xml", "<?xml version=\"1.0\" encoding=''?>\xE4\xBD\xA0",
     u"<?xml version=\"1.0\" encoding=''?>你"},
    {"TruncatedDeclaration", "application/xml",
     "<?xml version=\"\xE9\" encoding=", u"<?xml version=\"\uFFFD\" encoding="},
};
// The leading bytes can decide as well: a UTF-8 mark outweighs a declared gbk, and UTF-16 is
// recognised without a mark by the zero byte before each character of "<?xml". The lengths 8 and
// 10 count those zero bytes. One blank before the declaration is enough for it to be ignored, and
// one that breaks off after "encoding=" leaves the default, so its lone E9 is replaced.
INSTANTIATE_TEST_SUITE_P(Xml, DecodeBodyTextTest, testing::ValuesIn(XmlCases), CaseName<DecodeCase>);

} // namespace
