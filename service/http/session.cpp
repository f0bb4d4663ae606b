#include "session.h"

#include "commonhead.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/read.hpp>

#include <array>
#include <thread>
#include <vector>

namespace service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// What a waiting connection reads at once; a request head grows the buffer as it needs.
constexpr std::size_t FirstRead = 512;

// The fields a common head may have; one with more is read by Beast.
constexpr std::size_t CommonFieldsAtMost = 16;

// The answer of a connection whose work failed, made beforehand so that it needs no more work.
constexpr std::string_view WorkFailedAnswer =
    "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// A thread that always has requests ready keeps its core until the scheduler's next tick (4 ms with
// HZ=250), while the clients and the other serving thread wait for it: it gives the core up after so
// many answers instead. On two cores shared with the load, that cut the slowest hundredth of answers
// from 7.8 ms to 2 ms at the same rate; a thread with nothing else to run gets its core straight back.
constexpr unsigned AnswersBeforeYield = 32;

void YieldEvery32Answers()
{
    thread_local unsigned answered = 0;
    if (++answered % AnswersBeforeYield == 0)
        std::this_thread::yield();
}

// A read that failed by the network or the system: not by the client's closing, nor a time-out or
// a cancel of the server's own.
bool ReadFailed(const beast::error_code &error)
{
    return error && error != beast::error::timeout && error != asio::error::eof &&
           error != asio::error::operation_aborted && error != http::error::end_of_stream &&
           error != http::error::partial_message;
}

} // namespace

Session::Session(ContextSocket socket, std::string peer, std::string client, ConnectionRegistry::Id id,
                 SessionShared &shared)
    : m_peer(std::move(peer)), m_client(std::move(client)), m_id(id), m_socket(std::move(socket)), m_shared(shared),
      m_deadline(m_socket.get_executor().context(), [this] {
          beast::error_code ignored;
          m_socket.close(ignored);
      })
{
    m_shared.events.ConnectionOpened();
}

Session::~Session()
{
    m_shared.events.ConnectionClosed();
    if (m_shared.registry.Leave(m_id, m_client))
        m_shared.lastLeft();
}

void Session::Start()
{
    // Writes that return at once rather than wait for room: an answer's write is tried straight away.
    beast::error_code error;
    m_socket.non_blocking(true, error);
    m_writesAtOnce = !error;
    m_shared.registry.Attach(m_id, [weak = weak_from_this(), executor = m_socket.get_executor()](Closing why) {
        asio::post(executor, [weak, why] {
            if (const auto self = weak.lock())
                self->CloseIfWaiting(why);
        });
    });
    DoRead();
}

void Session::CloseIfWaiting(Closing why)
{
    // At a stop, one whose request began meanwhile goes on, as does one whose request has come but is
    // not read yet: its client sent it before the connection was to close. Cancelling the wait rather
    // than closing leaves a read that has already taken the request to be served, unless the
    // connection was evicted, which the registry then refuses.
    beast::error_code error;
    if (!m_waiting || (why == Closing::AtStop && m_socket.available(error) > 0))
        return;
    m_socket.cancel(error);
}

void Session::LimitTime(Step step)
{
    const ServerLimits &limits = m_shared.limits;
    switch (step) {
    case Step::AwaitRequest:
        return m_deadline.ExpiresAfter(m_awaited == Awaited::NextRequest ? limits.idleTimeout : limits.headTimeout);
    case Step::ReadHead:
        // A new connection's first head has had its time since the opening.
        if (m_awaited == Awaited::NextRequest)
            m_deadline.ExpiresAfter(limits.headTimeout);
        return;
    case Step::Write:
        // Within the head's time.
        return;
    case Step::Linger:
        return m_deadline.ExpiresAfter(limits.headTimeout);
    }
}

beast::error_code Session::TimeoutOr(const beast::error_code &error) const
{
    return error && m_deadline.Passed() ? beast::error::timeout : error;
}

void Session::Fail(const beast::error_code &error, Step step)
{
    ServerEvents &events = m_shared.events;
    switch (step) {
    case Step::AwaitRequest:
    case Step::ReadHead:
        if (error == beast::error::timeout)
            events.ConnectionLimited(step == Step::AwaitRequest && m_awaited == Awaited::NextRequest
                                         ? ConnectionLimit::IdleTimeout
                                         : ConnectionLimit::HeadTimeout,
                                     m_client);
        else if (ReadFailed(error))
            events.Failed(ServerFailure::Read, m_client, error.message());
        return;
    case Step::Write:
        if (error != asio::error::operation_aborted)
            events.Failed(ServerFailure::Write, m_client, error.message());
        return;
    case Step::Linger:
        return;
    }
}

void Session::DoRead()
{
    // The next request came with the last one.
    if (m_buffer.size() > 0)
        return ReadHead();
    LimitTime(Step::AwaitRequest);
    // A kept-alive connection spends most of its life waiting: meanwhile it holds no more than one
    // first read's room, however large its last head was.
    if (m_buffer.capacity() > FirstRead)
        m_buffer.shrink_to_fit();
    const bool mayWait = m_shared.registry.Waiting(m_id, m_awaited);
    // The server drains: only a request that has come already is read here.
    beast::error_code error;
    if (!mayWait && m_socket.available(error) == 0)
        return;
    m_waiting = mayWait;
    m_socket.async_read_some(
        m_buffer.prepare(FirstRead),
        [self = shared_from_this()](beast::error_code error, std::size_t got) { self->OnRead(error, got); });
}

void Session::OnRead(beast::error_code error, std::size_t got)
{
    m_waiting = false;
    error = TimeoutOr(error);
    if (error)
        return Fail(error, Step::AwaitRequest);
    if (!m_shared.registry.BecameBusy(m_id))
        return;
    m_buffer.commit(got);
    ReadHead();
}

void Session::ReadHead()
{
    LimitTime(Step::ReadHead);
    const std::uint32_t limit = m_shared.limits.headBytes;
    // Nearly every head is a common one that has come whole with the bytes read so far: it is read
    // and answered here, at once instead of after a trip through the scheduler.
    std::array<HeaderField, CommonFieldsAtMost> room;
    const auto bytes = m_buffer.data();
    if (const auto common = ReadCommonHead({static_cast<const char *>(bytes.data()), bytes.size()}, limit, room)) {
        const AfterAnswer next = RespondTo({{}, common->size, limit}, common->head);
        // Its fields, views of the buffer, are done with.
        m_buffer.consume(common->size);
        return Send(next);
    }
    // Any other head is Beast's to read, and may have come whole too.
    m_parser.emplace();
    m_parser->header_limit(limit);
    beast::error_code error;
    std::size_t taken = 0;
    try {
        taken = m_parser->put(m_buffer.data(), error);
    } catch (const std::exception &failure) {
        return Send(WorkFailed(failure.what()));
    }
    m_buffer.consume(taken);
    if (error ? error != http::error::need_more : m_parser->is_header_done())
        return AnswerParsed({error, taken, limit});
    http::async_read_header(m_socket, m_buffer, *m_parser,
                            [self = shared_from_this(), taken](beast::error_code error, std::size_t size) {
                                self->OnReadHead(error, size, taken);
                            });
}

void Session::OnReadHead(beast::error_code error, std::size_t size, std::size_t takenBefore)
{
    error = TimeoutOr(error);
    if (EndsWithoutAnswer(error))
        return Fail(error, Step::ReadHead);
    AnswerParsed({error, takenBefore + size, m_shared.limits.headBytes});
}

void Session::AnswerParsed(const HeadRead &read)
{
    std::vector<HeaderField> fields;
    RequestHead head;
    try {
        if (!read.error)
            head = HeadOf(*m_parser, fields);
    } catch (const std::exception &failure) {
        return Send(WorkFailed(failure.what()));
    }
    Send(RespondTo(read, head));
}

Session::AfterAnswer Session::RespondTo(const HeadRead &read, const RequestHead &head)
{
    const auto arrival = std::chrono::steady_clock::now();
    try {
        HttpResponse answer = Respond(read, head, m_peer, arrival, m_shared.handler, m_client);
        // A stopping server lets each connection finish the request it has begun, and no more.
        if (m_shared.registry.Draining() && answer.keepAlive) {
            answer.keepAlive = false;
            answer.closedAtStop = true;
        }
        // Counted under the path the handler was given, an absolute-form target's too.
        std::string madeTarget;
        const std::string_view target = OriginForm(read.error ? std::string_view() : head.target, madeTarget);
        m_shared.events.Answered(target, answer.status, m_client, std::chrono::steady_clock::now() - arrival);
        m_written = ResponseBytes(answer);
        return answer.keepAlive ? AfterAnswer::AwaitNext : AfterAnswer::Close;
    } catch (const std::exception &failure) {
        return WorkFailed(failure.what());
    }
}

// What this connection's own work threw ends this connection alone: it is told so, if the
// connection still takes it, and closed.
Session::AfterAnswer Session::WorkFailed(std::string_view what)
{
    m_shared.events.Failed(ServerFailure::Work, m_client, what);
    m_written = WorkFailedAnswer;
    return AfterAnswer::Close;
}

void Session::Send(AfterAnswer next)
{
    // The request's fields go now rather than at the next request: a kept-alive connection spends
    // most of its life waiting, and a thousand of them would hold them all.
    m_parser.reset();
    // An answer nearly always fits in the socket's room: written at once, the connection goes on
    // without a trip through the scheduler. What the socket does not take yet is written as it can.
    beast::error_code error;
    const std::size_t sent = m_writesAtOnce ? m_socket.write_some(asio::buffer(m_written), error) : 0;
    if (error == asio::error::would_block)
        error = {};
    // The answer is on its way: its write went out before waiting.
    YieldEvery32Answers();
    if (!error && sent < m_written.size()) {
        asio::async_write(
            m_socket, asio::buffer(m_written) + sent,
            [self = shared_from_this(), next](beast::error_code error, std::size_t) { self->OnWrite(error, next); });
        return;
    }
    // The next request is read after a pass of the thread's other handlers, as when the write waited:
    // read at once, it has not come yet (Asio tries every read before it waits, and the try then
    // costs a system call for nothing), and a client's long run of requests sent together, answered
    // at once, would go ever deeper.
    if (!error)
        return asio::post(m_socket.get_executor(), [self = shared_from_this(), next] { self->OnWrite({}, next); });
    OnWrite(error, next);
}

void Session::OnWrite(beast::error_code error, AfterAnswer next)
{
    // Held only while it is written, like the request's fields.
    m_written = std::string();
    error = TimeoutOr(error);
    if (error)
        return Fail(error, Step::Write);
    if (next == AfterAnswer::Close)
        return LingerThenClose();
    m_awaited = Awaited::NextRequest;
    DoRead();
}

// Reads what the client still sends until it closes, for no longer than a head may take: closing
// with unread bytes would reset the connection and could destroy the response before it is read.
void Session::LingerThenClose()
{
    beast::error_code ignored;
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    LimitTime(Step::Linger);
    DiscardUntilClosed();
}

void Session::DiscardUntilClosed()
{
    m_buffer.clear();
    m_socket.async_read_some(m_buffer.prepare(FirstRead),
                             [self = shared_from_this()](beast::error_code error, std::size_t) {
                                 if (!error)
                                     self->DiscardUntilClosed();
                             });
}

} // namespace service
