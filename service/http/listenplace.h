#pragma once

#include "passedsocket.h"

#include <cstdint>
#include <string>
#include <variant>

namespace service {

struct ListenAddress
{
    std::string host;
    std::uint16_t port = 0; // 0 takes any free port
};

// Where a server takes its connections from: an address that it binds and listens on itself, or a
// socket that listens already.
using ListenPlace = std::variant<ListenAddress, PassedSocket>;

} // namespace service
