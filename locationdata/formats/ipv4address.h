#pragma once

#include "dottedipv4.h"

#include <cstdint>
#include <string>

namespace service {

// The program reads dotted IPv4 by the same rules (shared/dottedipv4.h).
using quellory::ParseIpv4;

std::string FormatIpv4(std::uint32_t address);

} // namespace service
