#pragma once

#include "listenplace.h"
#include "result.h"
#include "serverevents.h"
#include "serverlimits.h"
#include "servicerequest.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace service {

// An HTTP/1.1 server with keep-alive that hands every request to one handler, within its limits,
// and stops gracefully: a stop lets the requests under way finish before the server ends.
class HttpServer
{
public:
    // The client whose share of the connections a connection from peer counts against; empty for a
    // peer that stands for many clients, such as a trusted proxy. Made once a connection, the handler
    // gets it with each request (ServiceRequest::connectionClient).
    using ClientKey = std::function<std::string(const std::string &peer)>;

    // A server that listens at once (or takes over the socket passed), to serve on this many threads;
    // events, which must outlive the server, hears what happens. Or why there is none: it cannot
    // listen, or the open file limit cannot cover the connections and the threads.
    static quellory::Result<std::unique_ptr<HttpServer>> Start(const ListenPlace &place, const ServerLimits &limits,
                                                               unsigned threads, RequestHandler handler,
                                                               ClientKey clientKey, ServerEvents &events);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // "ADDRESS:PORT" as it listens, the port chosen when it was 0; only before a stop.
    std::string ListeningAddress() const;

    // Serves until a stop has drained the connections, or the drain time has run out. Gives how many
    // connections were still open then, to be cut.
    std::size_t Run();

    // From any thread, as often as needed, before or during Run(): stops accepting, closes the
    // connections that wait for a request, and lets each other one finish the request under way,
    // answering it with Connection: close.
    void Stop();

    // Before Run(): once no connection has been open for the time given, the server stops as Stop()
    // does, after calling stopping on the listener's thread. A connection that comes meanwhile is
    // served; one still waiting in the listen queue is left there, for whoever holds the socket too.
    void StopWhenIdle(std::chrono::milliseconds idle, std::function<void()> stopping);

private:
    struct State;
    explicit HttpServer(std::unique_ptr<State> state);
    // Listens at place, or takes over the socket passed.
    quellory::Result<void> Listen(const ListenPlace &place);

    std::unique_ptr<State> m_state;
};

} // namespace service
