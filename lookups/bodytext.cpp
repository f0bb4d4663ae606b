#include "bodytext.h"

#include "documentcharset.h"
#include "mediatype.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <iterator>
#include <memory>

namespace lookups {

namespace {

bool IsXmlTextType(std::string_view essence)
{
    return essence == "text/xml" || essence == "text/xml-external-parsed-entity" ||
           (essence.starts_with("text/") && essence.ends_with("+xml"));
}

bool IsXmlType(std::string_view essence)
{
    return IsXmlTextType(essence) || essence == "application/xml" ||
           essence == "application/xml-external-parsed-entity" || essence == "application/xml-dtd" ||
           essence.ends_with("+xml");
}

// The character set by which the body is read; nothing when neither header nor body names one.
std::optional<std::string> ChooseCharset(std::string_view contentType, std::string_view body)
{
    const std::string essence = MediaTypeEssence(contentType);
    if (essence == "text/html") {
        if (std::optional<std::string> declared = HtmlMetaCharset(body))
            return declared;
    }
    if (std::optional<std::string> parameter = MediaTypeParameter(contentType, "charset"))
        return parameter;
    // JSON defines no charset parameter and is UTF-8 between systems: a server that leaves the
    // parameter out, as many do, still means UTF-8.
    if (essence == "application/json" || essence.ends_with("+json"))
        return "UTF-8";
    if (IsXmlType(essence)) {
        if (std::optional<std::string> declared = XmlDocumentCharset(body))
            return declared;
        return IsXmlTextType(essence) ? "us-ascii" : "UTF-8";
    }
    if (essence.starts_with("text/"))
        return "ISO-8859-1";
    return std::nullopt;
}

// Letters, digits and the punctuation that character set names use. Anything else, the ','
// by which ICU would take options in particular, makes a name that matches nothing.
bool IsCharsetNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'+-^_`{}~.:()").find(c) != std::string_view::npos;
}

struct ConverterCloser
{
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU matches the name against its aliases without regard to case.
Converter OpenConverter(std::string_view charset)
{
    if (charset.empty() || !std::all_of(charset.begin(), charset.end(), IsCharsetNameCharacter))
        return nullptr;
    std::string name(charset);
    // Servers that say GB2312 send GBK, its superset.
    if (ucnv_compareNames(name.c_str(), "GB2312") == 0)
        name = "windows-936";
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

std::u16string Converted(UConverter &converter, std::string_view body)
{
    std::u16string text;
    text.reserve(body.size());
    const char *source = body.data();
    const char *const sourceEnd = body.data() + body.size();
    char16_t buffer[8192];
    UErrorCode status;
    do {
        status = U_ZERO_ERROR;
        char16_t *target = buffer;
        ucnv_toUnicode(&converter, &target, std::end(buffer), &source, sourceEnd, nullptr, true, &status);
        text.append(buffer, target);
    } while (status == U_BUFFER_OVERFLOW_ERROR);
    return text;
}

std::u16string ByteForByte(std::string_view body)
{
    std::u16string text;
    text.reserve(body.size());
    for (const unsigned char byte : body)
        text += static_cast<char16_t>(byte);
    return text;
}

} // namespace

std::u16string DecodeBodyText(std::string_view contentType, std::string_view body)
{
    const std::optional<std::string> charset = ChooseCharset(contentType, body);
    const Converter converter = charset ? OpenConverter(*charset) : nullptr;
    return converter ? Converted(*converter, body) : ByteForByte(body);
}

} // namespace lookups
