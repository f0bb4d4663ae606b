/*
 * Escapes in a single pass over the input, so that the ampersands of the references it writes are
 * not escaped again.
 */
#include "htmltext.h"

namespace service {

std::string HtmlEscaped(std::string_view text)
{
    std::string escaped;
    // Enough when nothing needs escaping; a longer result makes the string grow.
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace service
