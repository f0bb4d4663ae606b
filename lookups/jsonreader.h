#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace lookups {

// Objects and arrays nested deeper than this make a text unreadable.
inline constexpr std::size_t MaxJsonDepth = 512;

// Receives the text form of a JSON value while JsonReader reads it: piece by piece, in order, with
// the start and the end of every item marked. An item is the top value (depth 0) or a member or
// element of an object or array one level below it; a member's item text form is its name's text
// form, ":" and its value's text form. Whitespace is gone, only the double quote is escaped in
// strings, and numbers keep their own characters. The reader keeps nothing itself, so a handler
// that drops what it does not need reads any text in memory bounded by the nesting depth.
template <typename Handler>
concept JsonTextFormHandler = requires(Handler &handler, std::size_t depth, std::u16string_view piece, char16_t c)
{
    handler.BeginItem(depth);
    handler.EndItem(depth);
    handler.Write(piece);
    handler.Write(c);
};

// Reads text that holds exactly one JSON value, with surrounding space, tab, CR and LF and a
// leading U+FEFF allowed, in one pass. Works on UTF-16 code units: a \u escape gives one code
// unit, even a lone surrogate. Read() tells whether the text is readable; on an unreadable text
// the handler has been given the pieces that came before the fault.
template <JsonTextFormHandler Handler> class JsonReader
{
public:
    JsonReader(std::u16string_view text, Handler &handler) : m_text(text), m_handler(handler) {}

    bool Read()
    {
        if (!m_text.empty() && m_text.front() == u'\uFEFF')
            m_pos = 1;
        SkipWhitespace();
        m_handler.BeginItem(0);
        if (!ReadValue())
            return false;
        while (m_openCount > 0) {
            if (!ReadNextInOpenValue())
                return false;
        }
        SkipWhitespace();
        return m_pos == m_text.size();
    }

private:
    // An object or array whose closing character is still to come.
    struct OpenValue
    {
        bool isObject = false;
        bool hasItems = false;
    };

    // Reads a whole scalar value, or only the opening character of an object or array, whose
    // items ReadNextInOpenValue reads afterwards. The item ends with the value.
    bool ReadValue()
    {
        if (m_pos == m_text.size())
            return false;
        const char16_t first = m_text[m_pos];
        if (first == u'{' || first == u'[') {
            if (m_openCount == MaxJsonDepth)
                return false;
            m_open[m_openCount++] = {first == u'{'};
            m_handler.Write(first);
            ++m_pos;
            return true;
        }
        bool read = false;
        if (first == u'"')
            read = ReadString();
        else if (first == u'-' || IsDigit(first))
            read = ReadNumber();
        else
            read = ReadLiteral();
        if (read)
            m_handler.EndItem(m_openCount);
        return read;
    }

    // Reads the closing character or the next member or element of the innermost open value.
    bool ReadNextInOpenValue()
    {
        OpenValue &open = m_open[m_openCount - 1];
        const char16_t closing = open.isObject ? u'}' : u']';

        SkipWhitespace();
        if (Take(closing)) {
            m_handler.Write(closing);
            --m_openCount;
            m_handler.EndItem(m_openCount);
            return true;
        }
        if (open.hasItems) {
            if (!Take(u','))
                return false;
            m_handler.Write(u',');
            SkipWhitespace();
        }
        open.hasItems = true;

        m_handler.BeginItem(m_openCount);
        if (open.isObject) {
            if (!ReadString())
                return false;
            SkipWhitespace();
            if (!Take(u':'))
                return false;
            m_handler.Write(u':');
            SkipWhitespace();
        }
        return ReadValue();
    }

    // Writes the text form of the string that starts here: between double quotes, its characters
    // with escapes decoded, a backslash before each double quote among them.
    bool ReadString()
    {
        if (!Take(u'"'))
            return false;
        m_handler.Write(u'"');
        while (m_pos < m_text.size()) {
            // Plain characters go over in runs, not one by one.
            const std::size_t runStart = m_pos;
            while (m_pos < m_text.size() && IsPlainStringCharacter(m_text[m_pos]))
                ++m_pos;
            if (m_pos > runStart)
                m_handler.Write(m_text.substr(runStart, m_pos - runStart));
            if (m_pos == m_text.size())
                return false;
            const char16_t c = m_text[m_pos++];
            if (c == u'"') {
                m_handler.Write(u'"');
                return true;
            }
            if (c != u'\\')
                return false; // control characters must be escaped
            if (!ReadEscape())
                return false;
        }
        return false;
    }

    // Reads what follows a backslash and writes the character it stands for. A \u escape is one
    // code unit, so a lone surrogate is kept as it is and two escapes make a pair.
    bool ReadEscape()
    {
        if (m_pos == m_text.size())
            return false;
        char16_t unit = 0;
        switch (const char16_t c = m_text[m_pos++]) {
        case u'"':
        case u'\\':
        case u'/':
            unit = c;
            break;
        case u'b':
            unit = u'\b';
            break;
        case u'f':
            unit = u'\f';
            break;
        case u'n':
            unit = u'\n';
            break;
        case u'r':
            unit = u'\r';
            break;
        case u't':
            unit = u'\t';
            break;
        case u'u':
            if (!ReadHexCodeUnit(unit))
                return false;
            break;
        default:
            return false;
        }
        WriteStringCharacter(unit);
        return true;
    }

    // Inside a string's text form only the double quote is escaped, however it was written.
    void WriteStringCharacter(char16_t c)
    {
        if (c == u'"')
            m_handler.Write(u"\\\"");
        else
            m_handler.Write(c);
    }

    bool ReadHexCodeUnit(char16_t &unit)
    {
        if (m_text.size() - m_pos < 4)
            return false;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexDigitValue(m_text[m_pos++]);
            if (digit < 0)
                return false;
            unit = static_cast<char16_t>(unit * 16 + digit);
        }
        return true;
    }

    // Keeps the number's own characters: it is never turned into a machine value, so neither
    // precision nor the locale's decimal separator can change it.
    bool ReadNumber()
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
        m_handler.Write(m_text.substr(start, m_pos - start));
        return true;
    }

    bool ReadLiteral()
    {
        for (const std::u16string_view literal : {u"true", u"false", u"null"}) {
            if (m_text.substr(m_pos).starts_with(literal)) {
                m_pos += literal.size();
                m_handler.Write(literal);
                return true;
            }
        }
        return false;
    }

    // Returns whether there was at least one digit.
    bool SkipDigits()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && IsDigit(m_text[m_pos]))
            ++m_pos;
        return m_pos > start;
    }

    void SkipWhitespace()
    {
        while (m_pos < m_text.size() && IsJsonWhitespace(m_text[m_pos]))
            ++m_pos;
    }

    bool Take(char16_t c)
    {
        if (m_pos == m_text.size() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }

    static bool IsJsonWhitespace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

    static bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

    // A character that stands for itself inside a string.
    static bool IsPlainStringCharacter(char16_t c) { return c >= u' ' && c != u'"' && c != u'\\'; }

    // The value of a hexadecimal digit of either case, or -1.
    static int HexDigitValue(char16_t c)
    {
        if (IsDigit(c))
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }

    std::u16string_view m_text;
    Handler &m_handler;
    std::size_t m_pos = 0;
    // Fixed room for the deepest nesting allowed: hostile nesting can neither grow memory
    // nor exhaust the call stack.
    std::array<OpenValue, MaxJsonDepth> m_open{};
    std::size_t m_openCount = 0;
};

} // namespace lookups
