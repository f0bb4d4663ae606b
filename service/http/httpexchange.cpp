#include "httpexchange.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>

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

// Whether the request's framing is one that RFC 9112 lets a server read: a Transfer-Encoding must end
// in chunked (anything else leaves the body's end unknown), and HTTP/1.1 needs exactly one Host.
bool FramedSoundly(const http::request<http::empty_body> &request)
{
    const auto codings = request.equal_range(http::field::transfer_encoding);
    if (codings.first != codings.second) {
        std::string_view last = ToStd(std::prev(codings.second)->value());
        last = last.substr(last.find_last_of(',') == std::string_view::npos ? 0 : last.find_last_of(',') + 1);
        while (!last.empty() && (last.front() == ' ' || last.front() == '\t'))
            last.remove_prefix(1);
        while (!last.empty() && (last.back() == ' ' || last.back() == '\t'))
            last.remove_suffix(1);
        if (!boost::beast::iequals(boost::beast::string_view(last.data(), last.size()), "chunked"))
            return false;
    }
    return request.version() != 11 || request.count(http::field::host) == 1;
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

    ServiceRequest serviceRequest{ToStd(request.method_string()), ToStd(request.target()), peer, {}, arrival};
    for (const auto &field : request)
        serviceRequest.headers.emplace_back(ToStd(field.name_string()), ToStd(field.value()));
    ServiceResponse answer = handler(serviceRequest);

    HttpResponse response;
    response.version(request.version());
    response.result(answer.status);
    if (!answer.contentType.empty())
        response.set(http::field::content_type, answer.contentType);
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
