// All of Boost.Beast and Boost.Asio is here: they take long to compile.
#include "httpserver.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <csignal>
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

// A client that stays silent this long loses its connection, so idle ones cannot pile up.
constexpr std::chrono::seconds IdleTimeout{30};
constexpr std::uint32_t HeaderLimit = 16 * 1024;
// No route takes a body; this only lets a small one be read past so the connection stays usable.
constexpr std::uint64_t BodyLimit = 64 * 1024;

std::string_view ToStd(beast::string_view text) { return {text.data(), text.size()}; }

// Taken once per connection, since a socket that has closed can no longer tell its peer. A failure
// gives the unspecified address instead of throwing.
std::string PeerAddress(const tcp::socket &socket)
{
    boost::system::error_code error;
    const asio::ip::address address = socket.remote_endpoint(error).address();
    // An IPv6 socket that also takes IPv4 clients shows them as mapped addresses; unwrapped, a
    // client has the same text on either kind of socket.
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

// One connection, with a single read or write under way at a time. The pending operation's handler
// holds the only lasting reference, so a handler that starts nothing more destroys the session and
// closes its socket.
class Session : public std::enable_shared_from_this<Session>
{
public:
    Session(tcp::socket socket, const RequestHandler &handler)
        : m_peer(PeerAddress(socket)), m_stream(std::move(socket)), m_handler(handler)
    {
    }

    void ReadRequest()
    {
        // A Beast parser serves one message only, so each request gets a new one. This ends the
        // life of the previous request's strings.
        m_parser.emplace();
        m_parser->header_limit(HeaderLimit);
        m_parser->body_limit(BodyLimit);
        // The limit covers the whole read, the wait for the request and its last byte alike; bytes
        // that arrive do not extend it.
        m_stream.expires_after(IdleTimeout);
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             // A time-out, a closed connection or a request over a limit ends the
                             // session here without an answer.
                             if (!error)
                                 self->Answer();
                         });
    }

private:
    void Answer()
    {
        const http::request<http::string_body> &request = m_parser->get();
        // The method, target and headers are views into the parser, valid until the next
        // ReadRequest(), so the handler must not keep them.
        ServiceRequest serviceRequest{ToStd(request.method_string()), ToStd(request.target()), m_peer, {}};
        for (const auto &field : request)
            serviceRequest.headers.emplace_back(ToStd(field.name_string()), ToStd(field.value()));
        ServiceResponse answer = m_handler(serviceRequest);

        // Drops the fields of the previous answer, which would otherwise be sent again.
        m_response = {};
        m_response.version(request.version());
        m_response.result(answer.status);
        if (!answer.contentType.empty())
            m_response.set(http::field::content_type, answer.contentType);
        // Needs the version set above: what keep-alive writes into the header differs between
        // HTTP/1.0 and 1.1.
        m_response.keep_alive(request.keep_alive());
        m_response.body() = std::move(answer.body);
        // Comes after the body is in place, as it derives Content-Length from its size.
        m_response.prepare_payload();

        // Gives the write its own 30 seconds rather than what the read left.
        m_stream.expires_after(IdleTimeout);
        http::async_write(m_stream, m_response, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error)
                return;
            if (self->m_response.keep_alive()) {
                self->ReadRequest();
            } else {
                beast::error_code ignored;
                self->m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            }
        });
    }

    std::string m_peer;
    beast::tcp_stream m_stream;
    const RequestHandler &m_handler;
    // Kept across requests: it may already hold the start of the next one, read along with the
    // last.
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    // A member because the write reads from it until its handler runs.
    http::response<http::string_body> m_response;
};

} // namespace

struct HttpServer::State
{
    explicit State(RequestHandler requestHandler) : handler(std::move(requestHandler)) {}

    void Accept()
    {
        // Each connection gets its own strand, so its handlers never overlap though several
        // threads run the context.
        acceptor.async_accept(asio::make_strand(context), [this](beast::error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted)
                return;
            if (!error)
                std::make_shared<Session>(std::move(socket), handler)->ReadRequest();
            Accept();
        });
    }

    void WaitForHangUp()
    {
        hangUp.async_wait([this](beast::error_code error, int) {
            if (error)
                return;
            // Waiting again only afterwards keeps two calls from overlapping; a SIGHUP that comes
            // meanwhile is queued by the signal set.
            onHangUp();
            WaitForHangUp();
        });
    }

    // Declared before the context, so it outlives the sessions that refer to it. Several threads
    // may call it at once.
    RequestHandler handler;
    asio::io_context context;
    tcp::acceptor acceptor{context};
    asio::signal_set stop{context, SIGINT, SIGTERM};
    asio::signal_set hangUp{context, SIGHUP};
    std::function<void()> onHangUp;
};

HttpServer::HttpServer(const std::string &host, std::uint16_t port, RequestHandler handler)
    : m_state(std::make_unique<State>(std::move(handler)))
{
    boost::system::error_code error;
    const asio::ip::address address = asio::ip::make_address(host, error);
    if (error)
        throw std::runtime_error("cannot listen on " + host + ": not an IP address");
    const tcp::endpoint endpoint(address, port);
    tcp::acceptor &acceptor = m_state->acceptor;
    acceptor.open(endpoint.protocol(), error);
    // Lets a restarted server bind while old connections on the port still linger in TIME_WAIT.
    // Each step runs only if the one before succeeded, so the first error is the one reported.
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
    // Brackets keep an IPv6 address's colons apart from the port's, as in [HOST]:8080.
    return (endpoint.address().is_v6() ? '[' + host + ']' : host) + ':' + std::to_string(endpoint.port());
}

void HttpServer::Run(unsigned threads, std::function<void()> onHangUp)
{
    State &state = *m_state;
    state.onHangUp = std::move(onHangUp);
    state.stop.async_wait([&state](beast::error_code, int) {
        state.hangUp.cancel();
        state.context.stop();
    });
    state.WaitForHangUp();
    // Queued before any thread runs the context, which would return at once without work.
    state.Accept();

    std::vector<std::jthread> others;
    // Counts from 1 because the calling thread serves too: 4 threads start 3 others, and 0 or 1
    // starts none. They are joined when Run() returns.
    for (unsigned i = 1; i < threads; ++i)
        others.emplace_back([&state] { state.context.run(); });
    state.context.run();
}

} // namespace service
