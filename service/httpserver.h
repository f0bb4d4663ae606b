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
    // Listens at once. Throws std::runtime_error saying why when it cannot.
    HttpServer(const std::string &host, std::uint16_t port, const ServerLimits &limits, RequestHandler handler);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // "ADDRESS:PORT" as it listens, the port chosen when it was 0.
    std::string ListeningAddress() const;

    // Serves on this many threads until SIGINT or SIGTERM; calls onHangUp on SIGHUP, while the
    // other threads go on serving.
    void Run(unsigned threads, std::function<void()> onHangUp);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace service
