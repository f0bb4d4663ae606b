#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lookups {

// The "type/subtype" of a Content-Type value, in lower case and without parameters.
std::string MediaTypeEssence(std::string_view contentType);

// The first parameter of a Content-Type value called name (letter case aside),
// with its quotes and escapes undone; nothing when there is none.
std::optional<std::string> MediaTypeParameter(std::string_view contentType, std::string_view name);

} // namespace lookups
