// The floor of the service's load benchmark: the most these cores answer over kept-alive connections
// when a request costs its system calls and nothing else. Each thread waits on an epoll of its own,
// for the shared listener and for its connections, reads with recv and answers each request head with
// the same fixed bytes in one send, as the service does; it parses nothing but the blank line that
// ends a head.
//   epoll_floor BODY_BYTES [THREADS]   (THREADS: the cores)
// It listens on a free port of 127.0.0.1 and prints "listening on 127.0.0.1:PORT".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr std::string_view HeadEnd = "\r\n\r\n";
constexpr int EventsAtOnce = 64;
constexpr std::size_t ReadRoom = 4096;

struct Connection
{
    int descriptor;
    // The start of a head that came split over reads; empty nearly always.
    std::string partial;
};

[[noreturn]] void Die(const char *what)
{
    std::perror(what);
    std::exit(1);
}

// The service's head for a JSON answer, so that the bytes on the wire are as many as its.
std::string AnswerOfSize(std::size_t bodyBytes)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json;charset=UTF-8\r\nContent-Length: " +
           std::to_string(bodyBytes) + "\r\n\r\n" + std::string(bodyBytes, 'x');
}

void Close(Connection *connection)
{
    close(connection->descriptor);
    delete connection;
}

// Answers every head that the bytes read end; false when the connection is to close.
bool Serve(Connection *connection, const std::string &answer, std::string &written)
{
    char room[ReadRoom];
    const ssize_t got = recv(connection->descriptor, room, sizeof room, 0);
    if (got < 0)
        return errno == EAGAIN || errno == EINTR;
    if (got == 0)
        return false;
    std::string_view bytes(room, std::size_t(got));
    if (!connection->partial.empty()) {
        connection->partial.append(bytes);
        bytes = connection->partial;
    }
    // Only the head's end is looked for: the floor parses nothing else.
    std::size_t heads = 0;
    std::size_t taken = 0;
    for (std::size_t end; (end = bytes.find(HeadEnd, taken)) != std::string_view::npos;) {
        taken = end + HeadEnd.size();
        ++heads;
    }
    const std::string rest(bytes.substr(taken));
    connection->partial = rest;
    if (heads == 0)
        return true;
    const std::string *out = &answer;
    if (heads > 1) {
        written.clear();
        for (std::size_t i = 0; i < heads; ++i)
            written += answer;
        out = &written;
    }
    // A loopback socket takes an answer this small whole; a short send ends the connection, as the
    // floor keeps no answer to write later.
    return send(connection->descriptor, out->data(), out->size(), MSG_NOSIGNAL) == ssize_t(out->size());
}

void AcceptAll(int listener, int poll)
{
    for (;;) {
        const int descriptor = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0)
            return;
        const int on = 1;
        setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = new Connection{descriptor, {}};
        if (epoll_ctl(poll, EPOLL_CTL_ADD, descriptor, &event) != 0)
            Close(static_cast<Connection *>(event.data.ptr));
    }
}

void ServeThread(int listener, const std::string &answer)
{
    const int poll = epoll_create1(EPOLL_CLOEXEC);
    if (poll < 0)
        Die("epoll_create1");
    // One thread of those that wait is woken for a new connection, as the service's one acceptor is.
    epoll_event listening{};
    listening.events = EPOLLIN | EPOLLEXCLUSIVE;
    listening.data.ptr = nullptr;
    if (epoll_ctl(poll, EPOLL_CTL_ADD, listener, &listening) != 0)
        Die("epoll_ctl");
    std::string written;
    epoll_event events[EventsAtOnce];
    for (;;) {
        const int ready = epoll_wait(poll, events, EventsAtOnce, -1);
        for (int i = 0; i < ready; ++i) {
            auto *connection = static_cast<Connection *>(events[i].data.ptr);
            if (connection == nullptr)
                AcceptAll(listener, poll);
            else if (!Serve(connection, answer, written))
                Close(connection);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s BODY_BYTES [THREADS]\n", argv[0]);
        return 2;
    }
    const std::string answer = AnswerOfSize(std::strtoul(argv[1], nullptr, 10));
    const unsigned threads =
        argc == 3 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : std::max(1u, std::thread::hardware_concurrency());

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, SOMAXCONN) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        Die("listen");
    std::printf("listening on 127.0.0.1:%u\n", unsigned(ntohs(address.sin_port)));
    std::fflush(stdout);

    std::vector<std::thread> serving;
    for (unsigned i = 1; i < threads; ++i)
        serving.emplace_back(ServeThread, listener, std::cref(answer));
    ServeThread(listener, answer);
}
