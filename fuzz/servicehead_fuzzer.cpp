// Plays any byte stream to the service as what a kept-alive connection brings: each request head
// is read, answered by the routes on the real data and written, as the server does, until the
// bytes end, a head is incomplete or the response closes the connection.
#include "beastmessage.h"
#include "httpexchange.h"
#include "ip2regionsource.h"
#include "ipv4address.h"
#include "serviceroutes.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/write.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string_view>

using namespace service;
namespace http = boost::beast::http;

namespace {

// Smaller than the service's own, so that heads past it are short inputs that run fast.
constexpr std::uint32_t HeadLimit = 512;
const std::set<unsigned> KnownStatuses{200, 400, 404, 429, 431};

const ReloadableDatabase &Database()
{
    static const ReloadableDatabase database(
        std::make_shared<const Ip2regionSource>(Ip2regionSource::Load(QUELLORY_SERVICE_DATA).Value()));
    return database;
}

void Check(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "does not hold: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const PlaceNames names;
    // Routes of its own for each input, so that the rate limit's buckets start full every time.
    const ServiceRoutes routes(Database(), names, {{*ParseIpv4("127.0.0.1")}, "http://a.example/p", {20, 40}});
    const RequestHandler handler = [&routes](const ServiceRequest &request) { return routes.Respond(request); };
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // A request every 10 ms: the burst runs out and the rate lets some through again.
    std::chrono::steady_clock::time_point arrival{};
    for (;;) {
        HeadParser parser;
        parser.header_limit(HeadLimit);
        boost::beast::error_code error;
        const std::size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), error);
        if (error == http::error::need_more)
            return 0;
        arrival += std::chrono::milliseconds(10);
        const HttpResponse answer = Respond({error, used, HeadLimit}, parser, "127.0.0.1", arrival, handler);
        const auto response = AsBeastMessage(answer);

        Check(KnownStatuses.contains(response.result_int()), "a status the service gives");
        Check(!error || !response.keep_alive(), "a head that could not be read closes the connection");
        Check(used <= HeadLimit || response.result_int() == 431, "a head over the limit is answered 431");
        std::ostringstream beast;
        beast << response;
        const std::string written = ResponseBytes(answer);
        Check(written == beast.str(), "the bytes the service writes are those of Beast's serializer");
        Check(written.starts_with("HTTP/1.") && written.ends_with("\r\n\r\n" + response.body()), "head, then body");
        Check(written.find("\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n") != std::string::npos,
              "Content-Length");
        Check(response.result_int() != 429 || !response.keep_alive(), "a client past its rate loses its connection");
        if (!error) {
            const auto &request = parser.get();
            const bool coded = request.find(http::field::transfer_encoding) != request.end();
            const bool sized = request.find(http::field::content_length) != request.end();
            // A body would be read as the next request: whatever its framing, the connection ends.
            Check(!(coded || !parser.is_done()) || !response.keep_alive(), "a request with a body ends the connection");
            // A head over the limit is told so first, whatever else is wrong with it.
            Check(!(coded && sized) || response.result_int() == 400 || response.result_int() == 431,
                  "a body framed two ways is refused");
        }
        // A HEAD answer carries GET's length and no body.
        if (!error && parser.get().method() == http::verb::head)
            Check(written.ends_with("\r\n\r\n"), "no body in a HEAD answer");
        if (!response.keep_alive())
            return 0;
        bytes.remove_prefix(used);
    }
}
