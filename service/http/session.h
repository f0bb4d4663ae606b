#pragma once

#include "connectionregistry.h"
#include "deadlinewatch.h"
#include "httpexchange.h"
#include "serverevents.h"
#include "serverlimits.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace service {

// A connection's socket, bound to the context of the thread that serves it: its handlers are
// dispatched without copying a type-erased executor at each step.
using ContextSocket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::io_context::executor_type>;

// What every connection of a server shares; it outlives them all.
struct SessionShared
{
    RequestHandler handler;
    ServerLimits limits;
    ConnectionRegistry registry;
    ServerEvents &events;
    // Called when the last connection of a draining server has ended.
    std::function<void()> lastLeft;
};

// One connection: requests read and answered one after another, kept alive within the limits.
class Session : public std::enable_shared_from_this<Session>
{
public:
    Session(ContextSocket socket, std::string peer, std::string client, ConnectionRegistry::Id id,
            SessionShared &shared);
    ~Session();

    // On the socket's own context.
    void Start();

private:
    // Closes the connection if it still waits for a request: when evicted, even if the request has
    // come. On the connection's own thread, where the registry's call is posted.
    void CloseIfWaiting(bool evicted);
    void AwaitRequest(bool answeredBefore);
    void ReadHead();
    void Write(const HeadRead &read);
    void Fail(std::string_view what);
    // Writes m_written, then waits for the next request or closes.
    void Send(bool keepAlive);
    void LingerThenClose();
    void DiscardUntilClosed();
    // How what the connection waited for ended: a time-out when its time limit cut it short.
    boost::beast::error_code Outcome(const boost::beast::error_code &error) const;

    std::string m_peer;
    std::string m_client;
    ConnectionRegistry::Id m_id;
    ContextSocket m_socket;
    SessionShared &m_shared;
    // The head's, the idle wait's or the lingering's time limit, whichever applies now; the answer's
    // write runs within its head's.
    DeadlineWatch::Deadline m_deadline;
    bool m_waiting = false;
    boost::beast::flat_buffer m_buffer;
    std::optional<HeadParser> m_parser;
    // The response being written.
    std::string m_written;
};

} // namespace service
