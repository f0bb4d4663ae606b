#pragma once

#include <string>
#include <variant>

namespace service {

// A listening TCP socket that systemd handed to this process (socket activation).
struct PassedSocket
{
    int descriptor;
    bool ipv6 = false;
};

// No socket was passed: the service listens where its options say.
struct NoPassedSocket
{
};

// Takes the socket that systemd passes by the LISTEN_PID and LISTEN_FDS protocol: descriptor 3, when
// LISTEN_PID names this process. Unsets both variables, so that nothing started later takes them
// for its own. Gives why not when the process was passed something it cannot serve on: more than one
// descriptor, or one that is not a listening TCP socket.
std::variant<NoPassedSocket, PassedSocket, std::string> TakePassedSocket();

} // namespace service
