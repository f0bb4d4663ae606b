// JsonReader against RapidJSON. The input is the UTF-8 form of a text; input that is not well-formed
// UTF-8 is passed over, so the text never holds a lone surrogate of its own. On such text JsonReader
// accepts exactly what RapidJSON accepts, and for an accepted text it hands over the text form and the
// items that follow from RapidJSON's reading of it.
//
// Where the two differ by design, the check allows for it:
// - JsonReader skips one U+FEFF at the very start; RapidJSON reads the text without it.
// - RapidJSON takes a raw U+0000 for the end of the text. JsonReader rejects any text that holds one
//   (it is neither whitespace nor allowed unescaped in a string), and that is all that is checked there.
// - A \u escape is one code unit for JsonReader, so a lone high surrogate passes; RapidJSON rejects it.
//   RapidJSON's copy of the text gets \u0041 in its place, and the values are not compared.
//   A lone low surrogate RapidJSON keeps as JsonReader does (see RAPIDJSON_ASSERT below).
// - RapidJSON rejects a number beyond the range of a double (1e400, 400 digits), even when told to keep
//   numbers as their characters; JsonReader never turns a number into a machine value. RapidJSON's copy
//   gets such a number with integer part 1 and exponent 1, whose grammar is the same, and the values
//   are not compared. (Keeping numbers as characters, kParseNumbersAsStringsFlag, would change nothing
//   else, and RapidJSON 1.1.0 reads freed memory when it does so into UTF-16, so it is not used.)
// - JsonReader rejects objects and arrays nested deeper than MaxJsonDepth; RapidJSON reads any depth.
// Whitespace needs no allowance: both take space, tab, CR and LF around and between tokens, and
// nothing else.

// RapidJSON writes a lone low surrogate from a \u escape into UTF-16 as that code unit, as JsonReader
// does, but asserts first that it never has to. Its other assertions are about its own use.
#define RAPIDJSON_ASSERT(x) static_cast<void>(0)

#include "jsonitems.h"

#include <rapidjson/reader.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Utf16 = rapidjson::UTF16<char16_t>;

// The text that RapidJSON reads. Unlike its own string stream, this one is not copied while a value
// is read, so its position always tells how far the reading has come.
class SourceStream : public rapidjson::StringStream
{
public:
    explicit SourceStream(const std::string &text) : rapidjson::StringStream(text.c_str()), m_text(text) {}
    std::string_view Read() const { return std::string_view(m_text).substr(0, Tell()); }

private:
    const std::string &m_text;
};

// Builds from RapidJSON's reading what JsonReader should hand over: the text form and every item in
// text order, with its depth and its span in the text form.
class ExpectedDocument : public rapidjson::BaseReaderHandler<Utf16, ExpectedDocument>
{
public:
    explicit ExpectedDocument(const SourceStream &source) : m_source(source) {}

    bool Null() { return AddScalar(u"null"); }
    bool Bool(bool value) { return AddScalar(value ? u"true" : u"false"); }
    // Numbers keep the characters they were written with, which RapidJSON does not hand over in UTF-16;
    // they are taken from the text, which the number was just read from. They are all ASCII.
    bool Int(int) { return AddNumber(); }
    bool Uint(unsigned) { return AddNumber(); }
    bool Int64(std::int64_t) { return AddNumber(); }
    bool Uint64(std::uint64_t) { return AddNumber(); }
    bool Double(double) { return AddNumber(); }
    bool String(const char16_t *text, rapidjson::SizeType length, bool)
    {
        return AddScalar(StringForm({text, length}));
    }
    bool Key(const char16_t *text, rapidjson::SizeType length, bool)
    {
        BeginItem();
        m_document.textForm += StringForm({text, length}) + u':';
        m_afterName = true;
        return true;
    }
    bool StartObject() { return Open(u'{'); }
    bool StartArray() { return Open(u'['); }
    bool EndObject(rapidjson::SizeType) { return Close(u'}'); }
    bool EndArray(rapidjson::SizeType) { return Close(u']'); }

    const JsonItems &Items() const { return m_document; }
    std::size_t Depth() const { return m_depth; }

private:
    // A string stands between double quotes, with a backslash before each double quote it holds.
    static std::u16string StringForm(std::u16string_view text)
    {
        std::u16string form = u"\"";
        for (const char16_t c : text)
            form += c == u'"' ? std::u16string(u"\\\"") : std::u16string(1, c);
        return form + u'"';
    }

    // Items after the first of an object or array follow a comma.
    void BeginItem()
    {
        if (!m_open.empty()) {
            if (m_open.back().hasItems)
                m_document.textForm += u',';
            m_open.back().hasItems = true;
        }
        m_itemBegin = m_document.textForm.size();
    }

    // A member's item begins at its name, any other value's at the value.
    std::size_t AddValue()
    {
        if (!m_afterName)
            BeginItem();
        m_afterName = false;
        m_document.items.push_back({m_open.size(), m_itemBegin});
        return m_document.items.size() - 1;
    }

    void End(std::size_t index) { m_document.items[index].end = m_document.textForm.size(); }

    bool AddNumber()
    {
        const std::string_view read = m_source.Read();
        const std::size_t start = read.find_last_not_of("+-.0123456789Ee") + 1;
        return AddScalar(std::u16string(read.begin() + start, read.end()));
    }

    bool AddScalar(std::u16string_view form)
    {
        const std::size_t index = AddValue();
        m_document.textForm += form;
        End(index);
        return true;
    }

    bool Open(char16_t opening)
    {
        const std::size_t index = AddValue();
        m_document.textForm += opening;
        m_open.push_back({index});
        m_depth = std::max(m_depth, m_open.size());
        return true;
    }

    bool Close(char16_t closing)
    {
        m_document.textForm += closing;
        End(m_open.back().index);
        m_open.pop_back();
        return true;
    }

    struct OpenValue
    {
        std::size_t index;
        bool hasItems = false;
    };

    const SourceStream &m_source;
    JsonItems m_document;
    std::vector<OpenValue> m_open; // objects and arrays whose end is still to come
    std::size_t m_depth = 0;
    std::size_t m_itemBegin = 0;
    bool m_afterName = false;
};

std::optional<std::u16string> FromUtf8(std::string_view bytes)
{
    std::u16string text(bytes.size(), u'\0'); // never more code units than bytes
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(text.data(), static_cast<std::int32_t>(text.size()), &length, bytes.data(),
                  static_cast<std::int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::size_t DigitsEnd(const std::string &text, std::size_t from)
{
    return std::min(text.find_first_not_of("0123456789", from), text.size());
}

// Gives the number that starts at pos the integer part 1 (unless it is 0) and the exponent 1,
// which keeps it within a double and leaves its grammar as it was.
void ShrinkNumber(std::string &text, std::size_t pos)
{
    if (pos < text.size() && text[pos] == '-')
        ++pos;
    std::size_t end = DigitsEnd(text, pos);
    if (end > pos && text[pos] != '0') {
        text.replace(pos, end - pos, "1");
        end = pos + 1;
    }
    pos = end;
    if (pos < text.size() && text[pos] == '.')
        pos = DigitsEnd(text, pos + 1);
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
            ++pos;
        end = DigitsEnd(text, pos);
        if (end > pos)
            text.replace(pos, end - pos, "1");
    }
}

struct ReferenceReading
{
    bool accepted = false;
    bool textChanged = false; // for a difference by design; the values then differ
    std::size_t depth = 0;
    JsonItems document;
};

// RapidJSON's reading of text, with the changes above for lone high surrogates and huge numbers.
ReferenceReading ReadWithRapidJson(std::string text)
{
    constexpr unsigned Flags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
    ReferenceReading reading;
    for (;;) {
        SourceStream source(text);
        ExpectedDocument expected(source);
        rapidjson::GenericReader<rapidjson::UTF8<>, Utf16> reader;
        reader.Parse<Flags>(source, expected);
        const std::size_t at = reader.GetErrorOffset();
        switch (reader.GetParseErrorCode()) {
        case rapidjson::kParseErrorNone:
            reading.accepted = true;
            reading.depth = expected.Depth();
            reading.document = expected.Items();
            return reading;
        case rapidjson::kParseErrorStringUnicodeSurrogateInvalid: // at the backslash of the high surrogate
            text.replace(at, 6, "\\u0041");
            break;
        case rapidjson::kParseErrorNumberTooBig: // at the number's start
            ShrinkNumber(text, at);
            break;
        default:
            return reading;
        }
        reading.textChanged = true;
    }
}

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "JsonReader and RapidJSON differ: %s\n", what);
    std::abort();
}

void CompareItems(const JsonItems &actual, const JsonItems &expected)
{
    if (actual.textForm != expected.textForm)
        Fail("text form");
    if (actual.items != expected.items)
        Fail("items");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view utf8(reinterpret_cast<const char *>(data), size);
    const std::optional<std::u16string> text = FromUtf8(utf8);
    if (!text)
        return 0;
    const std::optional<JsonItems> actual = ReadJsonItems(*text);

    if (text->find(u'\0') != std::u16string::npos) {
        if (actual)
            Fail("JsonReader accepts a raw U+0000");
        return 0;
    }

    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    const ReferenceReading reference =
        ReadWithRapidJson(std::string(utf8.starts_with(ByteOrderMark) ? utf8.substr(ByteOrderMark.size()) : utf8));
    const bool expectedAccepted = reference.accepted && reference.depth <= lookups::MaxJsonDepth;
    if (actual.has_value() != expectedAccepted)
        Fail(expectedAccepted ? "only RapidJSON accepts" : "only JsonReader accepts");
    if (actual && !reference.textChanged)
        CompareItems(*actual, reference.document);
    return 0;
}
