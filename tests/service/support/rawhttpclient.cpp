/*
 * Speaks HTTP over a bare blocking socket, leaving the bytes sent entirely to the caller. The
 * constructor binds and connects, Send writes, and Receive cuts one response at a time out of
 * m_received, the buffer that ReadMore fills. Bytes past one response stay there for the next
 * call, so answers that arrive together are still told apart. RequestUnderWay uses these steps to
 * leave a request half sent.
 */
#include "rawhttpclient.h"

#include "httpbytes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace {

// Far longer than any answer takes even on a busy machine; only a hung server reaches it.
constexpr timeval ReceiveTimeout{60, 0};

std::size_t ContentLength(const std::string &head)
{
    // The leading CRLF keeps a longer field name that merely ends in Content-Length from matching.
    // The match is case-sensitive, and stoul stops at the CR: "12\r\n" gives 12.
    const std::string name = "\r\nContent-Length: ";
    const std::size_t at = head.find(name);
    if (at == std::string::npos)
        throw std::runtime_error("no Content-Length in: " + head);
    return std::stoul(head.substr(at + name.size()));
}

} // namespace

namespace {

// Where a client from the loopback address from connects: the loopback address of its family.
template <typename Address> void Connect(int socket, const char *from, std::uint16_t port)
{
    // Zeroing leaves the source port at 0, so the system picks a free one.
    Address source{};
    Address server{};
    const bool v6 = std::is_same_v<Address, sockaddr_in6>;
    bool known = false;
    // This must be decided at compile time, as each address type lacks the other's fields.
    if constexpr (std::is_same_v<Address, sockaddr_in6>) {
        source.sin6_family = server.sin6_family = AF_INET6;
        known = inet_pton(AF_INET6, from, &source.sin6_addr) == 1;
        server.sin6_port = htons(port);
        server.sin6_addr = in6addr_loopback;
    } else {
        source.sin_family = server.sin_family = AF_INET;
        known = inet_pton(AF_INET, from, &source.sin_addr) == 1;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    if (!known || bind(socket, reinterpret_cast<const sockaddr *>(&source), sizeof source) != 0)
        throw std::runtime_error(std::string("cannot connect from ") + from);
    // After this time recv fails, and ReadMore reports it just as it does an ended connection.
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &ReceiveTimeout, sizeof ReceiveTimeout);
    if (connect(socket, reinterpret_cast<const sockaddr *>(&server), sizeof server) != 0)
        throw std::runtime_error(std::string("cannot connect to ") + (v6 ? "[::1]:" : "127.0.0.1:") +
                                 std::to_string(port));
}

} // namespace

RawHttpClient::RawHttpClient(std::uint16_t port, const char *from)
    : m_socket(socket(std::strchr(from, ':') ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    // A destructor does not run for a constructor that throws, so the socket must be closed here.
    try {
        if (std::strchr(from, ':'))
            Connect<sockaddr_in6>(m_socket, from, port);
        else
            Connect<sockaddr_in>(m_socket, from, port);
    } catch (...) {
        close(m_socket);
        throw;
    }
}

RawHttpClient::~RawHttpClient()
{
    if (m_socket >= 0)
        close(m_socket);
}

void RawHttpClient::Reset()
{
    // A close that lingers for no time at all sends a reset rather than a FIN.
    const linger abort{1, 0};
    setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(m_socket);
    m_socket = -1;
}

void RawHttpClient::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // broken connection into an error instead of a SIGPIPE that would end the test program.
        const ssize_t sent = send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            throw std::runtime_error("cannot send");
        bytes.remove_prefix(std::size_t(sent));
    }
}

bool RawHttpClient::ReadMore()
{
    char buffer[4096];
    const ssize_t got = recv(m_socket, buffer, sizeof buffer, 0);
    if (got <= 0)
        return false;
    m_received.append(buffer, std::size_t(got));
    return true;
}

RawResponse RawHttpClient::Receive(bool bodyless)
{
    std::size_t headEnd;
    while ((headEnd = m_received.find("\r\n\r\n")) == std::string::npos) {
        if (!ReadMore())
            throw std::runtime_error("the connection ended before a whole response head: " + m_received);
    }
    RawResponse response{m_received.substr(0, headEnd + 4), {}};
    // With the blank line at 36 and a length of 5, the head is 40 bytes and bodyEnd is 45. A
    // bodyless answer ends at 40, and its Content-Length is not even looked for.
    const std::size_t bodyEnd = headEnd + 4 + (bodyless ? 0 : ContentLength(response.head));
    while (m_received.size() < bodyEnd) {
        if (!ReadMore())
            throw std::runtime_error("the connection ended before the whole body");
    }
    response.body = m_received.substr(headEnd + 4, bodyEnd - headEnd - 4);
    m_received.erase(0, bodyEnd);
    return response;
}

// Waits for the server up to the receive timeout, which counts as not closed. A byte that arrives
// is taken and not kept, so call this only after the last Receive.
bool RawHttpClient::Closed()
{
    char byte;
    if (!m_received.empty())
        return false;
    // A server that closes with unread bytes from us resets the connection.
    const ssize_t got = recv(m_socket, &byte, 1, 0);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

std::unique_ptr<RawHttpClient> RequestUnderWay(std::uint16_t port, std::string_view firstLine)
{
    auto client = std::make_unique<RawHttpClient>(port);
    client->Send(Get("/healthz"));
    // Taking the probe's answer out here leaves the next Receive to return the answer to
    // firstLine's request.
    client->Receive();
    client->Send(firstLine);
    return client;
}
