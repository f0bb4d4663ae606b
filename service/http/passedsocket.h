#pragma once

#include "result.h"

#include <optional>

namespace service {

// A listening TCP socket that systemd handed to this process (socket activation).
struct PassedSocket
{
    int descriptor;
    bool ipv6 = false;
};

// Takes the socket that systemd passes by the LISTEN_PID and LISTEN_FDS protocol: descriptor 3, when
// LISTEN_PID names this process. Unsets both variables, so that nothing started later takes them
// for its own. Gives nothing when no socket was passed, and the service listens where its options
// say; why not when the process was passed something it cannot serve on: a LISTEN_FDS that is not a
// count, more than one descriptor, or one that is not a listening TCP socket.
quellory::Result<std::optional<PassedSocket>> TakePassedSocket();

} // namespace service
