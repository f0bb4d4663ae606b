// All of Boost.Asio is here and in httpexchange.cpp: it takes long to compile.
#include "httpserver.h"

#include "connectionregistry.h"
#include "httpexchange.h"
#include "openfilelimit.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <atomic>
#include <csignal>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Files the service holds besides its connections and threads: standard streams, the listener,
// signals, the data file while it loads.
constexpr std::size_t OtherOpenFiles = 64;
// Each serving thread's context holds its own epoll, wake-up and timer descriptors.
constexpr std::size_t OpenFilesPerThread = 4;
// How long accepting waits when no descriptor is free, rather than failing at once again and again.
constexpr std::chrono::milliseconds AcceptPause{100};
// What an idle connection reads at once; a request head grows the buffer as it needs.
constexpr std::size_t FirstRead = 512;

std::string PeerAddress(const tcp::socket &socket)
{
    boost::system::error_code error;
    const asio::ip::address address = socket.remote_endpoint(error).address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

class Session : public std::enable_shared_from_this<Session>
{
public:
    Session(tcp::socket socket, std::string peer, std::string client, ConnectionRegistry::Id id,
            const RequestHandler &handler, const ServerLimits &limits, ConnectionRegistry &registry)
        : m_peer(std::move(peer)), m_client(std::move(client)), m_id(id), m_stream(std::move(socket)),
          m_handler(handler), m_limits(limits), m_registry(registry)
    {
    }
    ~Session() { m_registry.Leave(m_id, m_client); }

    tcp::socket::executor_type Executor() { return m_stream.socket().get_executor(); }

    void Start()
    {
        m_stream.expires_after(m_limits.headTimeout);
        ReadHead();
    }

private:
    void WaitForRequest()
    {
        if (m_buffer.size() > 0)
            return Start();
        m_stream.expires_after(m_limits.idleTimeout);
        m_idle = true;
        m_registry.BecameIdle(m_id, [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                asio::post(self->Executor(), [self] { self->CloseIfIdle(); });
        });
        m_stream.async_read_some(m_buffer.prepare(FirstRead),
                                 [self = shared_from_this()](beast::error_code error, std::size_t got) {
                                     self->m_idle = false;
                                     if (error)
                                         return;
                                     self->m_registry.BecameBusy(self->m_id);
                                     self->m_buffer.commit(got);
                                     self->Start();
                                 });
    }

    // Made room for a new connection at the cap; one whose next request began meanwhile goes on.
    void CloseIfIdle()
    {
        if (!m_idle)
            return;
        beast::error_code ignored;
        m_stream.socket().close(ignored);
    }

    void ReadHead()
    {
        m_parser.emplace();
        m_parser->header_limit(m_limits.headBytes);
        http::async_read_header(m_stream, m_buffer, *m_parser,
                                [self = shared_from_this()](beast::error_code error, std::size_t size) {
                                    if (!EndsWithoutAnswer(error))
                                        self->Write({error, size, self->m_limits.headBytes});
                                });
    }

    void Write(const HeadRead &read)
    {
        m_response = Respond(read, *m_parser, m_peer, std::chrono::steady_clock::now(), m_handler);
        http::async_write(m_stream, m_response, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error)
                return;
            if (self->m_response.keep_alive())
                self->WaitForRequest();
            else
                self->LingerThenClose();
        });
    }

    // Reads what the client still sends until it closes, for no longer than a head may take: closing
    // with unread bytes would reset the connection and could destroy the response before it is read.
    void LingerThenClose()
    {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        m_stream.expires_after(m_limits.headTimeout);
        Drain();
    }

    void Drain()
    {
        m_buffer.clear();
        m_stream.async_read_some(m_buffer.prepare(FirstRead),
                                 [self = shared_from_this()](beast::error_code error, std::size_t) {
                                     if (!error)
                                         self->Drain();
                                 });
    }

    std::string m_peer;
    std::string m_client;
    ConnectionRegistry::Id m_id;
    beast::tcp_stream m_stream;
    const RequestHandler &m_handler;
    const ServerLimits &m_limits;
    ConnectionRegistry &m_registry;
    bool m_idle = false;
    beast::flat_buffer m_buffer;
    std::optional<HeadParser> m_parser;
    HttpResponse m_response;
};

} // namespace

struct HttpServer::State
{
    State(const ServerLimits &serverLimits, RequestHandler requestHandler, ClientKey connectionClient)
        : limits(serverLimits), handler(std::move(requestHandler)), clientKey(std::move(connectionClient)),
          registry(limits.maxConnections, limits.maxConnectionsPerClient)
    {
    }

    void Accept()
    {
        // Connections go to the threads in turn; each thread runs a context of its own, so that a
        // connection's handlers run one after another without a strand's locking.
        asio::io_context &target = *contexts[nextContext++ % contexts.size()];
        acceptor.async_accept(target, [this](beast::error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted)
                return;
            if (error == asio::error::no_descriptors || error == boost::system::errc::too_many_files_open_in_system)
                return PauseAccepting();
            outOfDescriptors = false;
            if (!error)
                Admit(std::move(socket));
            Accept();
        });
    }

    // A connection past a cap closes here, at once, instead of waiting in a queue.
    void Admit(tcp::socket socket)
    {
        std::string peer = PeerAddress(socket);
        std::string client = clientKey(peer);
        const std::optional<ConnectionRegistry::Admission> admission = registry.Admit(client);
        if (!admission)
            return;
        if (admission->evict)
            admission->evict();
        auto session = std::make_shared<Session>(std::move(socket), std::move(peer), std::move(client), admission->id,
                                                 handler, limits, registry);
        asio::post(session->Executor(), [session] { session->Start(); });
    }

    // The connection stays in the listen queue meanwhile; the pause is said once for each stretch of it.
    void PauseAccepting()
    {
        if (!outOfDescriptors)
            std::cerr << "out of file descriptors: accepting pauses until one is free" << std::endl;
        outOfDescriptors = true;
        acceptPause.expires_after(AcceptPause);
        acceptPause.async_wait([this](beast::error_code error) {
            if (!error)
                Accept();
        });
    }

    void WaitForHangUp()
    {
        hangUp.async_wait([this](beast::error_code error, int) {
            if (error)
                return;
            onHangUp();
            WaitForHangUp();
        });
    }

    ServerLimits limits;
    RequestHandler handler;
    ClientKey clientKey;
    ConnectionRegistry registry;
    // The first also listens and takes the signals.
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::size_t nextContext = 0;
    asio::io_context &context = *contexts.emplace_back(std::make_unique<asio::io_context>(1));
    tcp::acceptor acceptor{context};
    asio::steady_timer acceptPause{context};
    bool outOfDescriptors = false;
    asio::signal_set stop{context, SIGINT, SIGTERM};
    asio::signal_set hangUp{context, SIGHUP};
    std::function<void()> onHangUp;
};

HttpServer::HttpServer(const std::string &host, std::uint16_t port, const ServerLimits &limits, unsigned threads,
                       RequestHandler handler, ClientKey clientKey)
    : m_state(std::make_unique<State>(limits, std::move(handler), std::move(clientKey))), m_threads(threads)
{
    EnsureOpenFiles(limits.maxConnections + OtherOpenFiles + OpenFilesPerThread * threads);
    boost::system::error_code error;
    const asio::ip::address address = asio::ip::make_address(host, error);
    if (error)
        throw std::runtime_error("cannot listen on " + host + ": not an IP address");
    const tcp::endpoint endpoint(address, port);
    tcp::acceptor &acceptor = m_state->acceptor;
    acceptor.open(endpoint.protocol(), error);
    if (!error)
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error)
        throw std::runtime_error("cannot listen on " + host + ':' + std::to_string(port) + ": " + error.message());
}

HttpServer::~HttpServer() = default;

std::string HttpServer::ListeningAddress() const
{
    const tcp::endpoint endpoint = m_state->acceptor.local_endpoint();
    const std::string host = endpoint.address().to_string();
    return (endpoint.address().is_v6() ? '[' + host + ']' : host) + ':' + std::to_string(endpoint.port());
}

void HttpServer::Run(std::function<void()> onHangUp)
{
    State &state = *m_state;
    const unsigned threads = m_threads;
    state.onHangUp = std::move(onHangUp);
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    for (unsigned i = 1; i < threads; ++i)
        keepRunning.push_back(
            asio::make_work_guard(*state.contexts.emplace_back(std::make_unique<asio::io_context>(1))));
    state.stop.async_wait([&state](beast::error_code, int) {
        state.hangUp.cancel();
        for (const auto &context : state.contexts)
            context->stop();
    });
    state.WaitForHangUp();
    state.Accept();

    std::vector<std::jthread> others;
    for (unsigned i = 1; i < threads; ++i)
        others.emplace_back([&context = *state.contexts[i]] { context.run(); });
    state.context.run();
}

} // namespace service
