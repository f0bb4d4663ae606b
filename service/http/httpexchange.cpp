#include "httpexchange.h"

#include "protocoltext.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/range/iterator_range.hpp>

#include <iterator>

namespace service {

namespace http = boost::beast::http;

namespace {

std::string_view ToStd(boost::beast::string_view text) { return {text.data(), text.size()}; }

HttpResponse Refusal(http::status status, unsigned version)
{
    HttpResponse response(status, version);
    response.keep_alive(false);
    response.prepare_payload();
    return response;
}

// Whether the Transfer-Encoding fields, taken together as one list, name chunked and nothing else.
// Beast reads a chunked body only then; any other list ("chunked, chunked", "gzip, chunked") would
// leave the body's bytes to be read as the next request.
bool ChunkedAlone(const http::request<http::empty_body> &request)
{
    unsigned codings = 0;
    bool chunked = false;
    for (const auto &field : boost::make_iterator_range(request.equal_range(http::field::transfer_encoding))) {
        std::string_view list = ToStd(field.value());
        for (;;) {
            const std::size_t comma = list.find(',');
            const std::string_view coding = quellory::TrimmedOws(list.substr(0, comma));
            // A list may hold empty elements, which count for nothing.
            if (!coding.empty()) {
                ++codings;
                chunked = boost::beast::iequals(boost::beast::string_view(coding.data(), coding.size()), "chunked");
            }
            if (comma == std::string_view::npos)
                break;
            list.remove_prefix(comma + 1);
        }
    }
    return codings == 1 && chunked;
}

// Whether the request's framing is one that RFC 9112 lets a server read without doubt: a
// Transfer-Encoding of chunked alone and no Content-Length beside it, and at most one Host, exactly
// one in HTTP/1.1.
bool FramedSoundly(const http::request<http::empty_body> &request)
{
    if (request.find(http::field::transfer_encoding) != request.end() &&
        (!ChunkedAlone(request) || request.find(http::field::content_length) != request.end()))
        return false;
    const std::size_t hosts = request.count(http::field::host);
    return request.version() == 11 ? hosts == 1 : hosts <= 1;
}

// The target as a path and query: an absolute-form target ("http://host/path?query", as sent to a
// proxy) stands for the path and query in it, which a server must accept.
std::string_view OriginForm(std::string_view target, std::string &made)
{
    const std::size_t schemeEnd = target.find("://");
    if (target.starts_with('/') || schemeEnd == std::string_view::npos)
        return target;
    const std::string_view scheme = target.substr(0, schemeEnd);
    if (!boost::beast::iequals(boost::beast::string_view(scheme.data(), scheme.size()), "http") &&
        !boost::beast::iequals(boost::beast::string_view(scheme.data(), scheme.size()), "https"))
        return target;
    const std::size_t pathStart = target.find_first_of("/?#", schemeEnd + 3);
    if (pathStart != std::string_view::npos && target[pathStart] == '/')
        return target.substr(pathStart);
    // A query alone gets the root path before it.
    made.assign(1, '/');
    if (pathStart != std::string_view::npos)
        made += target.substr(pathStart);
    return made;
}

} // namespace

bool EndsWithoutAnswer(const boost::beast::error_code &headError)
{
    // Every other way to fail is in the bytes the client sent, which it is told about.
    return headError && (headError.category() != http::make_error_code(http::error::end_of_stream).category() ||
                         headError == http::error::end_of_stream || headError == http::error::partial_message);
}

HttpResponse Respond(const HeadRead &read, const HeadParser &parser, std::string_view peer,
                     std::chrono::steady_clock::time_point arrival, const RequestHandler &handler)
{
    // Past the limit the head is refused as too large, whatever else may be wrong with it.
    if (read.error == http::error::header_limit || read.size > read.headLimit)
        return Refusal(http::status::request_header_fields_too_large, 11);
    if (read.error)
        return Refusal(http::status::bad_request, 11);
    const http::request<http::empty_body> &request = parser.get();
    if (!FramedSoundly(request))
        return Refusal(http::status::bad_request, request.version());
    const bool hasBody = !parser.is_done();
    if (hasBody && request.method() == http::verb::get)
        return Refusal(http::status::bad_request, request.version());

    std::string madeTarget;
    ServiceRequest serviceRequest{
        ToStd(request.method_string()), OriginForm(ToStd(request.target()), madeTarget), peer, {}, arrival};
    for (const auto &field : request)
        serviceRequest.headers.emplace_back(ToStd(field.name_string()), ToStd(field.value()));
    ServiceResponse answer = handler(serviceRequest);

    HttpResponse response;
    response.version(request.version());
    response.result(answer.status);
    if (!answer.contentType.empty())
        response.set(http::field::content_type, answer.contentType);
    // A browser shows a page as the type says, never as what it guesses from the bytes.
    if (answer.contentType.starts_with("text/html"))
        response.set("X-Content-Type-Options", "nosniff");
    // The body that was not read would be taken for the next request. A client over its rate gets
    // no more of the connection: it would go on holding it.
    response.keep_alive(request.keep_alive() && !hasBody && answer.status != 429);
    response.body() = std::move(answer.body);
    response.prepare_payload();
    // A HEAD answer keeps the length that GET's body has, and sends no body.
    if (request.method() == http::verb::head)
        response.body().clear();
    return response;
}

std::string ResponseBytes(const HttpResponse &response)
{
    // "HTTP/1.1 200 ": the version's two digits and the status's three, put in place.
    char statusLine[] = "HTTP/x.x xxx ";
    const unsigned version = response.version();
    const unsigned status = response.result_int();
    statusLine[5] = char('0' + version / 10);
    statusLine[7] = char('0' + version % 10);
    statusLine[9] = char('0' + status / 100);
    statusLine[10] = char('0' + status / 10 % 10);
    statusLine[11] = char('0' + status % 10);
    const std::string_view statusStart(statusLine, sizeof statusLine - 1);
    constexpr std::string_view LineEnd = "\r\n";
    constexpr std::string_view NameEnd = ": ";
    std::size_t size = statusStart.size() + response.reason().size() + 2 * LineEnd.size() + response.body().size();
    for (const auto &field : response)
        size += field.name_string().size() + NameEnd.size() + field.value().size() + LineEnd.size();

    std::string bytes;
    bytes.reserve(size);
    bytes += statusStart;
    bytes += ToStd(response.reason());
    bytes += LineEnd;
    for (const auto &field : response) {
        bytes += ToStd(field.name_string());
        bytes += NameEnd;
        bytes += ToStd(field.value());
        bytes += LineEnd;
    }
    bytes += LineEnd;
    bytes += response.body();
    return bytes;
}

} // namespace service
