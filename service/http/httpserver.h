#pragma once

#include "serverlimits.h"
#include "servicerequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace service {

// An HTTP/1.1 server with keep-alive that hands every request to one handler, within its limits.
class HttpServer
{
public:
    // The client whose share of the connections a connection from peer counts against; empty for a
    // peer that stands for many clients, such as a trusted proxy.
    using ClientKey = std::function<std::string(const std::string &peer)>;

    // Listens at once, to serve on this many threads. Throws std::runtime_error saying why when it
    // cannot, or when the open file limit cannot cover the connections and the threads.
    HttpServer(const std::string &host, std::uint16_t port, const ServerLimits &limits, unsigned threads,
               RequestHandler handler, ClientKey clientKey);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // "ADDRESS:PORT" as it listens, the port chosen when it was 0.
    std::string ListeningAddress() const;

    // Serves until SIGINT or SIGTERM; calls onHangUp on SIGHUP, which should return at once.
    void Run(std::function<void()> onHangUp);

private:
    struct State;
    std::unique_ptr<State> m_state;
    unsigned m_threads;
};

} // namespace service
