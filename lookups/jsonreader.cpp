#include "jsonreader.h"

#include <initializer_list>

namespace lookups {

namespace {

bool IsJsonWhitespace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A character that stands for itself inside a string.
bool IsPlainStringCharacter(char16_t c) { return c >= u' ' && c != u'"' && c != u'\\'; }

// The value of a hexadecimal digit of either case, or -1.
int HexDigitValue(char16_t c)
{
    if (IsDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Reads with an explicit stack of open objects and arrays, so hostile nesting
// costs memory bounded by MaxJsonDepth and never exhausts the call stack.
// The text form is written while reading, which keeps the whole read linear.
class JsonReader
{
public:
    explicit JsonReader(std::u16string_view text) : m_text(text) {}

    std::optional<JsonDocument> Read();

private:
    // An object or array whose closing character is still to come.
    struct OpenValue
    {
        std::size_t index;
        bool hasItems = false;
    };

    bool ReadValue(std::size_t itemBegin, std::u16string name);
    bool ReadNextInOpenValue();
    bool ReadString(std::u16string &out, std::u16string_view quote);
    std::optional<char16_t> ReadEscape();
    bool ReadNumber();
    bool ReadLiteral();
    bool SkipDigits();
    void SkipWhitespace();
    bool Take(char16_t c);
    void AppendStringForm(std::u16string_view decoded);
    void Finish(std::size_t index);

    std::u16string_view m_text;
    std::size_t m_pos = 0;
    JsonDocument m_document;
    std::vector<OpenValue> m_open;
    std::u16string m_name; // the member name being read; kept to reuse its room
};

std::optional<JsonDocument> JsonReader::Read()
{
    if (!m_text.empty() && m_text.front() == u'\uFEFF')
        m_pos = 1;
    // The text form is never longer than the text: growing it in steps would copy it over and over.
    m_document.textForm.reserve(m_text.size());
    SkipWhitespace();
    if (!ReadValue(0, {}))
        return std::nullopt;
    while (!m_open.empty()) {
        if (!ReadNextInOpenValue())
            return std::nullopt;
    }
    SkipWhitespace();
    if (m_pos != m_text.size())
        return std::nullopt;
    return std::move(m_document);
}

// Reads a whole value, or only the opening character of an object or array,
// whose items ReadNextInOpenValue reads afterwards.
bool JsonReader::ReadValue(std::size_t itemBegin, std::u16string name)
{
    if (m_pos == m_text.size())
        return false;
    const char16_t first = m_text[m_pos];
    const std::size_t index = m_document.values.size();
    m_document.values.push_back({JsonKind::Literal, std::move(name), itemBegin});

    if (first == u'{' || first == u'[') {
        if (m_open.size() == MaxJsonDepth)
            return false;
        m_document.values[index].kind = first == u'{' ? JsonKind::Object : JsonKind::Array;
        m_document.textForm += first;
        ++m_pos;
        m_open.push_back({index});
        return true;
    }

    bool read = false;
    if (first == u'"') {
        m_document.values[index].kind = JsonKind::String;
        // A string value's text form is written as it is read, in one go.
        m_document.textForm += u'"';
        read = ReadString(m_document.textForm, u"\\\"");
        m_document.textForm += u'"';
    } else if (first == u'-' || IsDigit(first)) {
        m_document.values[index].kind = JsonKind::Number;
        read = ReadNumber();
    } else {
        read = ReadLiteral();
    }
    if (read)
        Finish(index);
    return read;
}

// Reads the closing character or the next member or element of the innermost open value.
bool JsonReader::ReadNextInOpenValue()
{
    OpenValue &open = m_open.back();
    const bool isObject = m_document.values[open.index].kind == JsonKind::Object;
    const char16_t closing = isObject ? u'}' : u']';

    SkipWhitespace();
    if (Take(closing)) {
        m_document.textForm += closing;
        Finish(open.index);
        m_open.pop_back();
        return true;
    }
    if (open.hasItems) {
        if (!Take(u','))
            return false;
        m_document.textForm += u',';
        SkipWhitespace();
    }
    open.hasItems = true;

    const std::size_t itemBegin = m_document.textForm.size();
    std::u16string name;
    if (isObject) {
        m_name.clear();
        if (!ReadString(m_name, u"\""))
            return false;
        AppendStringForm(m_name);
        SkipWhitespace();
        if (!Take(u':'))
            return false;
        m_document.textForm += u':';
        SkipWhitespace();
        name = m_name;
    }
    return ReadValue(itemBegin, std::move(name));
}

// Appends the characters of the string that starts here to out, each double quote among them as quote.
bool JsonReader::ReadString(std::u16string &out, std::u16string_view quote)
{
    if (!Take(u'"'))
        return false;
    while (m_pos < m_text.size()) {
        // Plain characters go over in runs, not one by one.
        const std::size_t runStart = m_pos;
        while (m_pos < m_text.size() && IsPlainStringCharacter(m_text[m_pos]))
            ++m_pos;
        out += m_text.substr(runStart, m_pos - runStart);
        if (m_pos == m_text.size())
            return false;
        const char16_t c = m_text[m_pos++];
        if (c == u'"')
            return true;
        if (c != u'\\')
            return false; // control characters must be escaped
        const std::optional<char16_t> escaped = ReadEscape();
        if (!escaped)
            return false;
        if (*escaped == u'"')
            out += quote;
        else
            out += *escaped;
    }
    return false;
}

// Reads what follows a backslash. A \u escape is one code unit, so a lone
// surrogate is kept as it is and two escapes make a pair.
std::optional<char16_t> JsonReader::ReadEscape()
{
    if (m_pos == m_text.size())
        return std::nullopt;
    switch (const char16_t c = m_text[m_pos++]) {
    case u'"':
    case u'\\':
    case u'/':
        return c;
    case u'b':
        return u'\b';
    case u'f':
        return u'\f';
    case u'n':
        return u'\n';
    case u'r':
        return u'\r';
    case u't':
        return u'\t';
    case u'u':
        break;
    default:
        return std::nullopt;
    }
    if (m_text.size() - m_pos < 4)
        return std::nullopt;
    char16_t unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = HexDigitValue(m_text[m_pos++]);
        if (digit < 0)
            return std::nullopt;
        unit = static_cast<char16_t>(unit * 16 + digit);
    }
    return unit;
}

// Keeps the number's own characters: it is never turned into a machine value,
// so neither precision nor the locale's decimal separator can change it.
bool JsonReader::ReadNumber()
{
    const std::size_t start = m_pos;
    Take(u'-');
    if (!Take(u'0') && !SkipDigits())
        return false;
    if (Take(u'.') && !SkipDigits())
        return false;
    if (Take(u'e') || Take(u'E')) {
        if (!Take(u'+'))
            Take(u'-');
        if (!SkipDigits())
            return false;
    }
    m_document.textForm += m_text.substr(start, m_pos - start);
    return true;
}

bool JsonReader::ReadLiteral()
{
    for (const std::u16string_view literal : {u"true", u"false", u"null"}) {
        if (m_text.substr(m_pos).starts_with(literal)) {
            m_pos += literal.size();
            m_document.textForm += literal;
            return true;
        }
    }
    return false;
}

// Returns whether there was at least one digit.
bool JsonReader::SkipDigits()
{
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && IsDigit(m_text[m_pos]))
        ++m_pos;
    return m_pos > start;
}

void JsonReader::SkipWhitespace()
{
    while (m_pos < m_text.size() && IsJsonWhitespace(m_text[m_pos]))
        ++m_pos;
}

bool JsonReader::Take(char16_t c)
{
    if (m_pos == m_text.size() || m_text[m_pos] != c)
        return false;
    ++m_pos;
    return true;
}

// A string's text form escapes only the double quote.
void JsonReader::AppendStringForm(std::u16string_view decoded)
{
    std::u16string &form = m_document.textForm;
    form += u'"';
    for (std::size_t quote = decoded.find(u'"'); quote != std::u16string_view::npos; quote = decoded.find(u'"')) {
        form += decoded.substr(0, quote);
        form += u"\\\"";
        decoded.remove_prefix(quote + 1);
    }
    form += decoded;
    form += u'"';
}

void JsonReader::Finish(std::size_t index)
{
    m_document.values[index].end = m_document.textForm.size();
    m_document.values[index].nestedEnd = m_document.values.size();
}

} // namespace

std::u16string_view JsonDocument::ItemTextForm(std::size_t index) const
{
    const JsonValue &value = values[index];
    return std::u16string_view{textForm}.substr(value.begin, value.end - value.begin);
}

std::vector<std::size_t> JsonDocument::ItemsOf(std::size_t index) const
{
    std::size_t count = 0;
    for (std::size_t i = index + 1; i < values[index].nestedEnd; i = values[i].nestedEnd)
        ++count;
    std::vector<std::size_t> items;
    items.reserve(count);
    for (std::size_t i = index + 1; i < values[index].nestedEnd; i = values[i].nestedEnd)
        items.push_back(i);
    return items;
}

std::optional<JsonDocument> ReadJson(std::u16string_view text) { return JsonReader{text}.Read(); }

} // namespace lookups
