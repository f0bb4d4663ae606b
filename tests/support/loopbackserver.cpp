/*
 * Plays back canned answers, faulty ones included, to clients on 127.0.0.1. A single thread
 * accepts a connection, reads one request head, sends the chosen pieces with their pauses, and
 * then closes, repeats the last piece or waits for the client to leave. Its blocking waits go
 * through WaitFor, which also watches a stop pipe, so the destructor can end the thread at any
 * stage. The recorded heads and the count of client closes are shared with the test's thread under
 * one mutex. A separate class holds a port on which nobody listens.
 */
#include "loopbackserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

namespace {

constexpr std::chrono::milliseconds Forever{-1};
constexpr std::string_view HeadEnd = "\r\n\r\n";

[[noreturn]] void ThrowErrno(const char *what) { throw std::system_error(errno, std::generic_category(), what); }

sockaddr_in LoopbackAddress(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

std::u16string LoopbackBaseUrl(std::uint16_t port)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    return {url.begin(), url.end()};
}

// A TCP socket bound to 127.0.0.1:port; the caller closes it.
int BindOnLoopback(std::uint16_t port)
{
    const int bound = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bound < 0)
        ThrowErrno("socket");
    const sockaddr_in address = LoopbackAddress(port);
    if (bind(bound, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // Kept because close may overwrite errno.
        const int error = errno;
        close(bound);
        throw std::system_error(error, std::generic_category(), "bind to 127.0.0.1");
    }
    return bound;
}

} // namespace

// A socket bound to 127.0.0.1:port and listening; the caller closes it.
int ListenOnLoopback(std::uint16_t port)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        ThrowErrno("socket");
    // Allows binding a fixed port again while connections of an earlier server on it still linger
    // in TIME_WAIT.
    const int reuse = 1;
    const sockaddr_in address = LoopbackAddress(port);
    if (setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0) {
        const int error = errno;
        close(listener);
        throw std::system_error(error, std::generic_category(), "listen on 127.0.0.1");
    }
    return listener;
}

std::uint16_t BoundPort(int socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // With port 0 the system picks a free port at bind, so the number has to be asked for
    // afterwards.
    if (getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        ThrowErrno("getsockname");
    return ntohs(address.sin_port);
}

CannedAnswer WholeAnswer(std::string bytes)
{
    return {{{std::chrono::milliseconds{0}, std::move(bytes)}}, AfterAnswer::Close};
}

LoopbackServer::LoopbackServer(CannedAnswer answer, std::uint16_t port)
    : LoopbackServer([answer = std::move(answer)](const std::string &) { return answer; }, port)
{
}

LoopbackServer::LoopbackServer(AnswerChooser answerFor, std::uint16_t port) : m_answerFor(std::move(answerFor))
{
    m_listener = ListenOnLoopback(port);
    std::array<int, 2> stopPipe{};
    if (pipe2(stopPipe.data(), O_CLOEXEC) != 0) {
        close(m_listener);
        ThrowErrno("pipe2");
    }
    m_stopRead = stopPipe[0];
    m_stopWrite = stopPipe[1];
    m_port = BoundPort(m_listener);
    // Started last, since Serve uses the listener and the stop pipe at once.
    m_thread = std::thread(&LoopbackServer::Serve, this);
}

LoopbackServer::~LoopbackServer()
{
    // Nobody reads this byte, so the pipe stays readable and every later WaitFor reports Stopping
    // too.
    const char stop = 's';
    (void)write(m_stopWrite, &stop, 1);
    // The thread must be gone before its descriptors are closed below.
    m_thread.join();
    close(m_listener);
    close(m_stopRead);
    close(m_stopWrite);
}

std::u16string LoopbackServer::BaseUrl() const { return LoopbackBaseUrl(m_port); }

std::vector<std::string> LoopbackServer::ReceivedHeads() const
{
    const std::lock_guard lock(m_headsMutex);
    return m_heads;
}

void LoopbackServer::Serve()
{
    // Connections are served one after another; while one hangs, further clients wait in the
    // listen queue.
    while (WaitFor(m_listener, POLLIN, Forever) == Wait::Ready) {
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        ServeConnection(connection);
        close(connection);
    }
}

void LoopbackServer::ServeConnection(int connection)
{
    {
        const std::lock_guard lock(m_headsMutex);
        // Added before anything is read, so a client that connects and sends nothing still shows
        // up, as an empty head.
        m_heads.emplace_back();
    }
    std::string head;
    if (!ReadHead(connection, head))
        return;
    const CannedAnswer answer = m_answerFor(head);
    if (!SendAnswer(connection, answer))
        return;
    if (answer.after == AfterAnswer::Hang)
        AwaitClientClose(connection);
}

// Reads up to the blank line and drops what came after it. If the client closes early, the partial
// head is still recorded but false is returned; if the server is stopping, the entry stays empty.
bool LoopbackServer::ReadHead(int connection, std::string &head)
{
    std::array<char, 4096> buffer{};
    std::size_t end = std::string::npos;
    while (end == std::string::npos) {
        if (WaitFor(connection, POLLIN, Forever) != Wait::Ready)
            return false;
        const ssize_t received = recv(connection, buffer.data(), buffer.size(), 0);
        if (received <= 0)
            break;
        // The end may have begun in the bytes that came before; searching only from there keeps
        // a long head linear.
        const std::size_t searchFrom = head.size() - std::min(head.size(), HeadEnd.size() - 1);
        head.append(buffer.data(), static_cast<std::size_t>(received));
        // With 100 bytes held before, the search starts at 97, so an end split after its third
        // byte is still found.
        end = head.find(HeadEnd, searchFrom);
    }
    const bool complete = end != std::string::npos;
    if (complete)
        head.resize(end + HeadEnd.size());

    const std::lock_guard lock(m_headsMutex);
    m_heads.back() = head;
    return complete;
}

// False means that sending was cut short by the client or by a stop. A repeating answer can end
// only that way.
bool LoopbackServer::SendAnswer(int connection, const CannedAnswer &answer)
{
    for (const AnswerPiece &piece : answer.pieces) {
        if (!SendPiece(connection, piece))
            return false;
    }
    // An answer without pieces has no last one to repeat, and back() on an empty vector is
    // undefined.
    if (answer.after == AfterAnswer::RepeatLast && !answer.pieces.empty()) {
        while (SendPiece(connection, answer.pieces.back())) {
        }
        return false;
    }
    return true;
}

bool LoopbackServer::SendPiece(int connection, const AnswerPiece &piece)
{
    // Poll ignores the descriptor -1, so this is a plain pause that a stop can interrupt; only
    // TimedOut means that it ran in full.
    if (piece.pauseBefore.count() > 0 && WaitFor(-1, POLLIN, piece.pauseBefore) != Wait::TimedOut)
        return false;
    // Waiting for room before each send lets the server stop even when the client reads no more.
    for (std::size_t sent = 0; sent < piece.bytes.size();) {
        if (WaitFor(connection, POLLOUT, Forever) != Wait::Ready)
            return false;
        // Room for some bytes need not be room for all, so MSG_DONTWAIT sends what fits instead of
        // blocking where the stop pipe is not watched. MSG_NOSIGNAL turns a vanished client into
        // an error; otherwise SIGPIPE could end the test program.
        const ssize_t count =
            send(connection, piece.bytes.data() + sent, piece.bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        // A send that would have blocked returns -1, counted as 0, and the same bytes are tried
        // again after the next wait.
        sent += static_cast<std::size_t>(std::max<ssize_t>(count, 0));
    }
    return true;
}

// Discards whatever the client still sends. Only an orderly close, where recv gives 0, is counted;
// a reset gives -1 and just ends the wait.
void LoopbackServer::AwaitClientClose(int connection)
{
    std::array<char, 4096> buffer{};
    while (WaitFor(connection, POLLIN, Forever) == Wait::Ready) {
        const ssize_t received = recv(connection, buffer.data(), buffer.size(), 0);
        if (received == 0) {
            const std::lock_guard lock(m_headsMutex);
            ++m_closedByClient;
        }
        if (received <= 0)
            return;
    }
}

std::size_t LoopbackServer::ConnectionsClosedByClient() const
{
    const std::lock_guard lock(m_headsMutex);
    return m_closedByClient;
}

// Waits until socket is ready for events (never, for -1), the timeout passes, or the server is stopping.
LoopbackServer::Wait LoopbackServer::WaitFor(int socket, short events, std::chrono::milliseconds timeout)
{
    std::array<pollfd, 2> watched{pollfd{m_stopRead, POLLIN, 0}, pollfd{socket, events, 0}};
    int ready = 0;
    do
        ready = poll(watched.data(), watched.size(), static_cast<int>(timeout.count()));
    while (ready < 0 && errno == EINTR);
    // The stop pipe is checked first, so a stop wins even when the socket is ready too. A hang-up
    // or error on the socket counts as Ready and shows in the recv or send that follows.
    if (ready < 0 || watched[0].revents != 0)
        return Wait::Stopping;
    return ready == 0 ? Wait::TimedOut : Wait::Ready;
}

// Without SO_REUSEADDR, no other socket can bind the port while this one holds it.
DeadLoopbackPort::DeadLoopbackPort() : m_socket(BindOnLoopback(0)), m_port(BoundPort(m_socket)) {}

// Until here the port is bound but not listening, so connections to it are refused.
DeadLoopbackPort::~DeadLoopbackPort() { close(m_socket); }

std::u16string DeadLoopbackPort::BaseUrl() const { return LoopbackBaseUrl(m_port); }
