/*
 * Looks in the raw bytes of an XML or HTML body for the character set it names, and returns that
 * name as written, without checking that it is a known one. XML is matched against a table of
 * leading bytes first and its declaration second; HTML is scanned tag by tag up to the end of the
 * head. Both paths read attributes through ReadAttribute, which moves a shared position forward.
 * Its callers tell a closed tag from a cut-off text by where that position ends up.
 */
#include "documentcharset.h"

#include "asciitext.h"
#include "mediatype.h"

#include <algorithm>
#include <array>

namespace lookups {

namespace {

struct SignatureCharset
{
    // May hold NUL bytes, so the table needs the sv literals: a plain literal would end at its
    // first NUL, and an entry cut to nothing would match each body.
    std::string_view leadingBytes;
    std::string_view charset;
};

using namespace std::string_view_literals;

// Longer signatures come first: the UTF-32 little-endian mark begins with the UTF-16 one.
constexpr std::array Signatures{
    SignatureCharset{"\x00\x00\xFE\xFF"sv, "UTF-32BE"}, SignatureCharset{"\xFF\xFE\x00\x00"sv, "UTF-32LE"},
    SignatureCharset{"\xEF\xBB\xBF"sv, "UTF-8"},        SignatureCharset{"\xFE\xFF"sv, "UTF-16BE"},
    SignatureCharset{"\xFF\xFE"sv, "UTF-16LE"},         SignatureCharset{"\x00<\x00?"sv, "UTF-16BE"},
    SignatureCharset{"<\x00?\x00"sv, "UTF-16LE"},
};

bool IsMarkupSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

struct Attribute
{
    std::string name; // lower case
    // Without its quotes; empty also when the attribute has no '='.
    std::string value;
};

// Reads the next attribute of a tag, starting at pos inside the tag; stops at the tag's closing '>'
// and answers nothing there. Quoted values may hold '>'. When the text ends first, pos ends up
// at or past the end.
std::optional<Attribute> ReadAttribute(std::string_view text, std::size_t &pos)
{
    // Skipping '/' and '?' lets the endings "/>" and "?>" lead to the '>' below.
    while (pos < text.size() && (IsMarkupSpace(text[pos]) || text[pos] == '/' || text[pos] == '?'))
        ++pos;
    if (pos >= text.size() || text[pos] == '>')
        return std::nullopt;

    Attribute attribute;
    while (pos < text.size() && !IsMarkupSpace(text[pos]) && text[pos] != '=' && text[pos] != '>' && text[pos] != '/' &&
           text[pos] != '?')
        attribute.name += AsciiLower(text[pos++]);
    while (pos < text.size() && IsMarkupSpace(text[pos]))
        ++pos;
    // An attribute without a value; pos already stands at whatever follows it.
    if (pos >= text.size() || text[pos] != '=')
        return attribute;

    ++pos;
    while (pos < text.size() && IsMarkupSpace(text[pos]))
        ++pos;
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
        const char quote = text[pos++];
        // Without a closing quote the value takes the rest of the text and pos becomes size + 1,
        // which callers see as a tag that never closed.
        const std::size_t end = std::min(text.find(quote, pos), text.size());
        attribute.value = text.substr(pos, end - pos);
        pos = end + 1;
    } else {
        // '/' does not end an unquoted value, so content=text/html stays whole.
        while (pos < text.size() && !IsMarkupSpace(text[pos]) && text[pos] != '>')
            attribute.value += text[pos++];
    }
    return attribute;
}

// Whether a tag called name opens at pos: "<name" followed by a space, '/' or '>'.
bool TagOpensAt(std::string_view text, std::size_t pos, std::string_view name)
{
    const std::string_view rest = text.substr(pos);
    if (!StartsWithIgnoringAsciiCase(rest, name))
        return false;
    // The character after the name keeps "</header>" from passing for "</head"; a text that ends
    // right after the name counts as a match.
    return rest.size() == name.size() || IsMarkupSpace(rest[name.size()]) || rest[name.size()] == '/' ||
           rest[name.size()] == '>';
}

std::optional<std::string> MetaElementCharset(std::string_view text, std::size_t &pos)
{
    std::optional<std::string> charset;
    bool declaresContentType = false;
    std::optional<std::string> content;
    // The first charset and the first content count, but the last http-equiv does.
    while (const std::optional<Attribute> attribute = ReadAttribute(text, pos)) {
        if (attribute->name == "charset" && !charset)
            charset = attribute->value;
        else if (attribute->name == "http-equiv")
            declaresContentType = EqualsIgnoringAsciiCase(attribute->value, "content-type");
        else if (attribute->name == "content" && !content)
            content = attribute->value;
    }
    if (pos >= text.size()) // a tag that never closes declares nothing
        return std::nullopt;
    if (charset)
        return charset;
    // Decided after the loop because content may come before http-equiv.
    if (declaresContentType && content)
        return MediaTypeParameter(*content, "charset");
    return std::nullopt;
}

} // namespace

std::optional<std::string> XmlDocumentCharset(std::string_view body)
{
    for (const SignatureCharset &signature : Signatures) {
        if (body.starts_with(signature.leadingBytes))
            return std::string(signature.charset);
    }

    constexpr std::string_view declarationOpening = "<?xml";
    // The space check rules out other instructions such as "<?xml-stylesheet".
    if (!body.starts_with(declarationOpening) || body.size() == declarationOpening.size() ||
        !IsMarkupSpace(body[declarationOpening.size()]))
        return std::nullopt;
    std::size_t pos = declarationOpening.size();
    std::string encoding;
    // For <?xml version="1.0" encoding="ISO-8859-1"?> this reads version, then encoding, then
    // stops at the '>'.
    while (const std::optional<Attribute> attribute = ReadAttribute(body, pos)) {
        if (attribute->name == "encoding" && encoding.empty())
            encoding = attribute->value;
    }
    if (pos >= body.size() || encoding.empty()) // a declaration that never closes declares nothing
        return std::nullopt;
    return encoding;
}

std::optional<std::string> HtmlMetaCharset(std::string_view body)
{
    constexpr std::string_view commentOpening = "<!--";
    constexpr std::string_view commentClosing = "-->";
    std::size_t pos = 0;
    while ((pos = body.find('<', pos)) != std::string_view::npos) {
        // Comments are skipped whole, so a meta element inside one does not count; one that never
        // closes ends the search.
        if (body.substr(pos).starts_with(commentOpening)) {
            pos = body.find(commentClosing, pos + commentOpening.size());
            if (pos == std::string_view::npos)
                break;
            pos += commentClosing.size();
        } else if (TagOpensAt(body, pos, "</head") || TagOpensAt(body, pos, "<body")) {
            break;
        } else if (TagOpensAt(body, pos, "<meta")) {
            pos += std::string_view("<meta").size();
            std::optional<std::string> charset = MetaElementCharset(body, pos);
            // An empty name lets the search go on, from where the tag's reading stopped.
            if (charset && !charset->empty())
                return charset;
        } else {
            ++pos;
        }
    }
    return std::nullopt;
}

} // namespace lookups
