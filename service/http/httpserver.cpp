// All of Boost.Asio is in this folder: it takes long to compile.
#include "httpserver.h"

#include "connectionregistry.h"
#include "contextpool.h"
#include "openfilelimit.h"
#include "session.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace service {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Files the service holds besides its connections and threads: standard streams, the listeners,
// the data file while it loads.
constexpr std::size_t OtherOpenFiles = 64;
// Each serving thread's context holds its own epoll, wake-up and timer descriptors.
constexpr std::size_t OpenFilesPerThread = 4;
// How long accepting waits after it failed, rather than failing at once again and again: twice as
// long after each failure in a row, up to the longest.
constexpr std::chrono::milliseconds FirstAcceptPause{10};
constexpr std::chrono::milliseconds LongestAcceptPause{640};
// Connections taken from the listen queue after the one that woke the listener, before the thread
// serves again.
constexpr std::size_t AcceptedAtOnce = 64;
// How many times within the idle time given to StopWhenIdle() the server looks whether it is idle.
constexpr int IdleChecksPerStretch = 8;

std::string PeerAddress(const ContextSocket &socket)
{
    boost::system::error_code error;
    const asio::ip::address address = socket.remote_endpoint(error).address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

// Waiting is left to the asynchronous accept: the ones after it take what is queued, or nothing. Asio
// would otherwise wait for the next connection after one that was gone before it was taken.
void MakeAcceptsReturn(tcp::acceptor &acceptor, boost::system::error_code &error)
{
    acceptor.non_blocking(true, error);
    if (!error)
        acceptor.set_option(asio::socket_base::enable_connection_aborted(true), error);
}

// A connection that its client reset, or that broke, while it waited in the listen queue: there is
// nothing to serve, and the next one may be taken at once.
bool GoneBeforeTaken(const boost::system::error_code &error)
{
    return error == asio::error::connection_aborted ||
           (error.category() == boost::system::system_category() && error.value() == EPROTO);
}

} // namespace

struct HttpServer::State
{
    State(const ServerLimits &limits, unsigned threads, RequestHandler handler, ClientKey connectionClient,
          ServerEvents &events)
        : shared{std::move(handler),
                 limits,
                 {limits.maxConnections, limits.maxConnectionsPerClient, threads},
                 events,
                 [this] { LastConnectionLeft(); }},
          clientKey(std::move(connectionClient)),
          pool(threads, [&events](std::string_view what) { events.Failed(ServerFailure::Work, {}, what); })
    {
    }

    // Connections that the pool still holds when it goes end here, and must not stop it again.
    ~State() { ended = true; }

    void Accept()
    {
        acceptor.async_accept(pool.Next(), [this](boost::beast::error_code error, ContextSocket socket) {
            if (error == asio::error::operation_aborted && idleStopping && !draining)
                return StopIdle();
            if (error == asio::error::operation_aborted || !acceptor.is_open())
                return;
            if (error && !GoneBeforeTaken(error))
                return PauseAccepting(error);
            acceptPause = std::chrono::milliseconds(0);
            if (!error) {
                pool.Took();
                Admit(std::move(socket));
                ++admitted;
            }
            // The rest of a burst is taken now: one connection a pass of this thread's handlers would
            // leave the newest waiting in the queue behind the open ones' requests for long. The
            // listener does not block, and tells of a connection gone before it was taken, so that
            // none of these accepts waits for the next connection to come.
            for (std::size_t more = 0; more < AcceptedAtOnce; ++more) {
                ContextSocket next(pool.Next());
                acceptor.accept(next, error);
                if (error == asio::error::would_block || error == asio::error::try_again)
                    break;
                if (GoneBeforeTaken(error))
                    continue;
                if (error)
                    return PauseAccepting(error);
                pool.Took();
                Admit(std::move(next));
                ++admitted;
            }
            // Taken before the cancel of an idle stop could reach it: served, and the watch goes on.
            if (idleStopping) {
                idleStopping = false;
                WatchIdle();
            }
            Accept();
        });
    }

    // A connection past a cap closes here, at once, instead of waiting in a queue.
    void Admit(ContextSocket socket)
    {
        std::string peer = PeerAddress(socket);
        std::string client = clientKey(peer);
        // Kept with the other connections of the thread that serves it.
        const auto admission = shared.registry.Admit(client, pool.IndexOf(socket.get_executor().context()));
        if (const ConnectionLimit *limit = std::get_if<ConnectionLimit>(&admission))
            return shared.events.ConnectionLimited(*limit, client);
        const auto &[id, evict] = std::get<ConnectionRegistry::Admission>(admission);
        if (evict) {
            evict();
            shared.events.ConnectionLimited(ConnectionLimit::EvictedAtCap, {});
        }
        // An answer goes out whole in one write: Nagle's wait for an acknowledgement only delays it.
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        // Made on its own thread and held there alone, so that it also ends there, where its deadline
        // is watched, however soon it is done.
        const auto executor = socket.get_executor();
        asio::post(executor, [this, socket = std::move(socket), peer = std::move(peer), client = std::move(client),
                              id = id]() mutable {
            std::make_shared<Session>(std::move(socket), std::move(peer), std::move(client), id, shared)->Start();
        });
    }

    // Whatever failed (no descriptor free, the system short of memory, the listener broken), the
    // connections stay in the listen queue meanwhile.
    void PauseAccepting(const boost::system::error_code &error)
    {
        shared.events.Failed(ServerFailure::Accept, {}, error.message());
        acceptPause = std::clamp(acceptPause * 2, FirstAcceptPause, LongestAcceptPause);
        acceptRetry.expires_after(acceptPause);
        acceptRetry.async_wait([this](boost::beast::error_code waitError) {
            if (!waitError)
                Accept();
        });
    }

    // On the first context: looks now and then whether a connection has been admitted or is open.
    // After a whole idle time with neither, counted from the end of the last connection, it cancels
    // the accept under way, so that the server stops unless that accept has taken a connection already.
    void WatchIdle()
    {
        idleCheck.expires_after(idleExit / IdleChecksPerStretch);
        idleCheck.async_wait([this](boost::beast::error_code error) {
            if (error || draining)
                return;
            const auto now = std::chrono::steady_clock::now();
            if (admitted != admittedAtLastCheck || acceptPause.count() > 0 || shared.registry.OpenCount() > 0) {
                // The quiet begins no sooner than now: later, if what is open ends later.
                admittedAtLastCheck = admitted;
                quietSince = now;
                return WatchIdle();
            }
            quietSince = std::max(quietSince, shared.registry.LastLeft());
            if (now - quietSince >= idleExit) {
                idleStopping = true;
                acceptor.cancel();
                return;
            }
            WatchIdle();
        });
    }

    void StopIdle()
    {
        idleStopping = false;
        idleStop();
        BeginDrain();
    }

    // On the first context.
    void BeginDrain()
    {
        if (draining)
            return;
        draining = true;
        boost::system::error_code ignored;
        acceptor.close(ignored);
        acceptRetry.cancel();
        idleCheck.cancel();
        ConnectionRegistry::Drain drain = shared.registry.StartDraining();
        for (const auto &close : drain.closeWaiting)
            close(Closing::AtStop);
        if (drain.noneOpen)
            return pool.Stop();
        drainTime.expires_after(shared.limits.drainTimeout);
        drainTime.async_wait([this](boost::beast::error_code error) {
            if (error)
                return;
            cut = shared.registry.OpenCount();
            pool.Stop();
        });
    }

    void LastConnectionLeft()
    {
        if (!ended)
            pool.Stop();
    }

    // The connections and what they share go after the pool, whose pending handlers may hold some.
    SessionShared shared;
    ClientKey clientKey;
    std::atomic<bool> ended = false;
    ContextPool pool;
    tcp::acceptor acceptor{pool.First()};
    asio::steady_timer acceptRetry{pool.First()};
    asio::steady_timer drainTime{pool.First()};
    asio::steady_timer idleCheck{pool.First()};
    // For StopWhenIdle(): no stop when the time is zero.
    std::chrono::milliseconds idleExit{0};
    std::function<void()> idleStop;
    std::uint64_t admitted = 0;
    std::uint64_t admittedAtLastCheck = 0;
    std::chrono::steady_clock::time_point quietSince;
    bool idleStopping = false;
    // Zero while accepting succeeds; after a failure, the pause before the next try.
    std::chrono::milliseconds acceptPause{0};
    bool draining = false;
    std::size_t cut = 0;
};

quellory::Result<std::unique_ptr<HttpServer>> HttpServer::Start(const ListenPlace &place, const ServerLimits &limits,
                                                                unsigned threads, RequestHandler handler,
                                                                ClientKey clientKey, ServerEvents &events)
{
    if (auto enough = EnsureOpenFiles(limits.maxConnections + OtherOpenFiles + OpenFilesPerThread * threads); !enough)
        return std::move(enough).TakeFailure();
    std::unique_ptr<HttpServer> server(
        new HttpServer(std::make_unique<State>(limits, threads, std::move(handler), std::move(clientKey), events)));
    if (auto listening = server->Listen(place); !listening)
        return std::move(listening).TakeFailure();
    return server;
}

HttpServer::HttpServer(std::unique_ptr<State> state) : m_state(std::move(state)) {}

quellory::Result<void> HttpServer::Listen(const ListenPlace &place)
{
    tcp::acceptor &acceptor = m_state->acceptor;
    boost::system::error_code error;
    if (const auto *passed = std::get_if<PassedSocket>(&place)) {
        acceptor.assign(passed->ipv6 ? tcp::v6() : tcp::v4(), passed->descriptor, error);
        if (!error)
            MakeAcceptsReturn(acceptor, error);
        if (error)
            return quellory::Failure{"cannot serve on the socket passed: " + error.message()};
        return {};
    }
    const auto &[host, port] = std::get<ListenAddress>(place);
    const asio::ip::address address = asio::ip::make_address(host, error);
    if (error)
        return quellory::Failure{"cannot listen on " + host + ": not an IP address"};
    const tcp::endpoint endpoint(address, port);
    acceptor.open(endpoint.protocol(), error);
    if (!error)
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (!error)
        MakeAcceptsReturn(acceptor, error);
    if (error)
        return quellory::Failure{"cannot listen on " + host + ':' + std::to_string(port) + ": " + error.message()};
    return {};
}

HttpServer::~HttpServer() = default;

std::string HttpServer::ListeningAddress() const
{
    const tcp::endpoint endpoint = m_state->acceptor.local_endpoint();
    const std::string host = endpoint.address().to_string();
    return (endpoint.address().is_v6() ? '[' + host + ']' : host) + ':' + std::to_string(endpoint.port());
}

void HttpServer::StopWhenIdle(std::chrono::milliseconds idle, std::function<void()> stopping)
{
    m_state->idleExit = idle;
    m_state->idleStop = std::move(stopping);
}

std::size_t HttpServer::Run()
{
    m_state->Accept();
    if (m_state->idleExit.count() > 0) {
        m_state->quietSince = std::chrono::steady_clock::now();
        m_state->WatchIdle();
    }
    m_state->pool.Run();
    return m_state->cut;
}

void HttpServer::Stop()
{
    asio::post(m_state->pool.First(), [state = m_state.get()] { state->BeginDrain(); });
}

} // namespace service
