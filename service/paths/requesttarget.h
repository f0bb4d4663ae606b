#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace service {

// A request target split at its first "?".
struct RequestTarget
{
    std::string_view path;
    std::string_view query; // without the "?"; empty when there is none
};

RequestTarget SplitTarget(std::string_view target);

// The value of the first query parameter called name, its %XX escapes decoded ("+" stays as it is);
// nothing when the query has no such parameter.
std::optional<std::string> QueryValue(std::string_view query, std::string_view name);

} // namespace service
