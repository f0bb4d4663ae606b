#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lookups {

// The character set that an XML document names by its byte-order mark, the
// byte pattern of its first "<?", or its XML declaration; nothing when none does
// (an empty name included).
std::optional<std::string> XmlDocumentCharset(std::string_view body);

// The character set that a meta element in an HTML document's head declares, by
// its "charset" attribute or as the Content-Type of "http-equiv"; the first such
// element with a name that is not empty counts. Nothing when none does.
std::optional<std::string> HtmlMetaCharset(std::string_view body);

} // namespace lookups
