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
// Made, served and destroyed on the thread of its socket's context alone, where its time limit is
// watched: whatever another thread asks of it is posted there.
class Session : public std::enable_shared_from_this<Session>
{
public:
    Session(ContextSocket socket, std::string peer, std::string client, ConnectionRegistry::Id id,
            SessionShared &shared);
    ~Session();

    // On the socket's own context.
    void Start();

private:
    // What the connection does, each with its own time limit and its own way to fail.
    enum class Step {
        AwaitRequest, // waits for a request's first bytes
        ReadHead,     // reads the rest of a head that has begun
        Write,        // writes an answer
        Linger,       // reads what the client still sends after the last answer, until it closes
    };
    // What the connection does after an answer.
    enum class AfterAnswer { AwaitNext, Close };

    void CloseIfWaiting(Closing why);
    // Sets the time limit of step: the only place where the deadline is reset.
    void LimitTime(Step step);

    void DoRead();
    void OnRead(boost::beast::error_code error, std::size_t got);
    void ReadHead();
    void OnReadHead(boost::beast::error_code error, std::size_t size, std::size_t takenBefore);
    // Answers the head that Beast has read, or the error it ended with.
    void AnswerParsed(const HeadRead &read);
    // Makes the response to head, or to the error that reading it ended with, in m_written.
    AfterAnswer RespondTo(const HeadRead &read, const RequestHead &head);
    // Makes the response of a connection whose work threw, in m_written.
    AfterAnswer WorkFailed(std::string_view what);
    // Writes m_written, then does what follows.
    void Send(AfterAnswer next);
    void OnWrite(boost::beast::error_code error, AfterAnswer next);
    void LingerThenClose();
    void DiscardUntilClosed();
    // Tells why step ended the connection: a limit it met, or a failure on the server's side.
    void Fail(const boost::beast::error_code &error, Step step);
    // How what the connection waited for ended: a time-out when its time limit cut it short.
    boost::beast::error_code TimeoutOr(const boost::beast::error_code &error) const;

    std::string m_peer;
    std::string m_client;
    ConnectionRegistry::Id m_id;
    ContextSocket m_socket;
    SessionShared &m_shared;
    // The time limit of the step under way; an answer's write runs within its head's.
    DeadlineWatch::Deadline m_deadline;
    // A new connection's first request has the head's time from the opening on.
    Awaited m_awaited = Awaited::FirstRequest;
    bool m_waiting = false;
    boost::beast::flat_buffer m_buffer;
    std::optional<HeadParser> m_parser;
    // The response being written.
    std::string m_written;
    // Whether a write may be tried at once: the socket does not block.
    bool m_writesAtOnce = false;
};

} // namespace service
