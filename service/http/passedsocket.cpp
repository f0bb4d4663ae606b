#include "passedsocket.h"

#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace service {

namespace {

// The first descriptor that systemd passes; standard input, output and error come before it.
constexpr int FirstPassedDescriptor = 3;

// The variable's text, kept before it is unset.
std::optional<std::string> TextOf(const char *variable)
{
    const char *text = std::getenv(variable);
    return text == nullptr ? std::nullopt : std::optional<std::string>(text);
}

// A whole number from 0 up, and nothing else.
std::optional<long> NumberIn(const std::string &text)
{
    long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < 0)
        return std::nullopt;
    return number;
}

// The socket's address family when it is a listening TCP socket.
std::optional<sa_family_t> ListeningTcpFamily(int descriptor)
{
    int value = 0;
    socklen_t length = sizeof value;
    if (getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &value, &length) != 0 || value != SOCK_STREAM)
        return std::nullopt;
    length = sizeof value;
    if (getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &value, &length) != 0 || value == 0)
        return std::nullopt;
    sockaddr_storage address{};
    socklen_t addressLength = sizeof address;
    if (getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &addressLength) != 0 ||
        (address.ss_family != AF_INET && address.ss_family != AF_INET6))
        return std::nullopt;
    return address.ss_family;
}

} // namespace

quellory::Result<std::optional<PassedSocket>> TakePassedSocket()
{
    const std::optional<std::string> pidText = TextOf("LISTEN_PID");
    const std::optional<std::string> countText = TextOf("LISTEN_FDS");
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_FDNAMES");
    // Variables meant for another process, inherited by mistake, pass nothing to this one.
    const std::optional<long> pid = pidText ? NumberIn(*pidText) : std::nullopt;
    if (!pid || *pid != getpid() || !countText)
        return std::optional<PassedSocket>();
    // Meant for this one, a count that cannot be read may have passed a socket all the same: serving
    // elsewhere would leave it unanswered.
    const std::optional<long> count = NumberIn(*countText);
    if (!count)
        return quellory::Failure{"LISTEN_FDS is not a number of sockets: " + *countText};
    if (*count == 0)
        return std::optional<PassedSocket>();
    if (*count != 1)
        return quellory::Failure{"systemd passed " + std::to_string(*count) + " sockets; the service serves on one"};
    const std::optional<sa_family_t> family = ListeningTcpFamily(FirstPassedDescriptor);
    if (!family)
        return quellory::Failure{"the socket that systemd passed is not a listening TCP socket"};
    // As a socket of the service's own would be: not inherited by anything it starts.
    fcntl(FirstPassedDescriptor, F_SETFD, FD_CLOEXEC);
    return std::optional(PassedSocket{FirstPassedDescriptor, *family == AF_INET6});
}

} // namespace service
