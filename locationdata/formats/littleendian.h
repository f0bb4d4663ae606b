#pragma once

#include <cstdint>

namespace service {

// The region database stores its numbers little-endian whatever the machine.
inline std::uint32_t ReadUint32Le(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

} // namespace service
