#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace service {

// Four decimal parts 0 to 255 joined by dots, each without a sign, spaces or leading zeros.
std::optional<std::uint32_t> ParseIpv4(std::string_view text);

std::string FormatIpv4(std::uint32_t address);

} // namespace service
