#include "httpexchange.h"

#include "asciicase.h"
#include "protocoltext.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <charconv>
#include <iterator>

namespace service {

namespace http = boost::beast::http;

namespace {

std::string_view ToStd(boost::beast::string_view text) { return {text.data(), text.size()}; }

HttpResponse Refusal(http::status status, unsigned version)
{
    HttpResponse refusal;
    refusal.status = unsigned(status);
    refusal.version = version;
    return refusal;
}

bool Named(const HeaderField &field, std::string_view name)
{
    return quellory::EqualsIgnoringAsciiCase(field.first, name);
}

bool HasField(std::span<const HeaderField> fields, std::string_view name)
{
    return std::ranges::any_of(fields, [name](const HeaderField &field) { return Named(field, name); });
}

// Calls take with each element of the comma-separated lists of every field of that name, taken
// together as one list: blanks around an element count for nothing, and empty elements are left out.
template <typename Take> void ForEachListElement(std::span<const HeaderField> fields, std::string_view name, Take take)
{
    for (const HeaderField &field : fields) {
        if (!Named(field, name))
            continue;
        std::string_view list = field.second;
        for (;;) {
            const std::size_t comma = list.find(',');
            const std::string_view element = quellory::TrimmedOws(list.substr(0, comma));
            if (!element.empty())
                take(element);
            if (comma == std::string_view::npos)
                break;
            list.remove_prefix(comma + 1);
        }
    }
}

// Whether the Transfer-Encoding fields name chunked and nothing else. Beast reads a chunked body
// only then; any other list ("chunked, chunked", "gzip, chunked") would leave the body's bytes to
// be read as the next request.
bool ChunkedAlone(std::span<const HeaderField> fields)
{
    unsigned codings = 0;
    bool chunked = false;
    ForEachListElement(fields, "Transfer-Encoding", [&](std::string_view coding) {
        ++codings;
        chunked = quellory::EqualsIgnoringAsciiCase(coding, "chunked");
    });
    return codings == 1 && chunked;
}

// Whether the client lets the connection stay open after this request: a close option in any
// Connection field closes it, and HTTP/1.0 stays open only when it asks to. Beast's keep_alive()
// reads the first Connection field alone.
bool KeptAlive(const RequestHead &head)
{
    bool close = false;
    bool keepAlive = false;
    ForEachListElement(head.fields, "Connection", [&](std::string_view option) {
        close = close || quellory::EqualsIgnoringAsciiCase(option, "close");
        keepAlive = keepAlive || quellory::EqualsIgnoringAsciiCase(option, "keep-alive");
    });
    return !close && (head.version >= 11 || keepAlive);
}

// Whether the request's framing is one that RFC 9112 lets a server read without doubt: a
// Transfer-Encoding of chunked alone and no Content-Length beside it, and at most one Host, exactly
// one in HTTP/1.1.
bool FramedSoundly(const RequestHead &head)
{
    if (HasField(head.fields, "Transfer-Encoding") &&
        (!ChunkedAlone(head.fields) || HasField(head.fields, "Content-Length")))
        return false;
    const auto hosts =
        std::ranges::count_if(head.fields, [](const HeaderField &field) { return Named(field, "Host"); });
    return head.version == 11 ? hosts == 1 : hosts <= 1;
}

} // namespace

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

bool EndsWithoutAnswer(const boost::beast::error_code &headError)
{
    // Every other way to fail is in the bytes the client sent, which it is told about.
    return headError && (headError.category() != http::make_error_code(http::error::end_of_stream).category() ||
                         headError == http::error::end_of_stream || headError == http::error::partial_message);
}

RequestHead HeadOf(const HeadParser &parser, std::vector<HeaderField> &fields)
{
    const http::request<http::empty_body> &request = parser.get();
    fields.clear();
    for (const auto &field : request)
        fields.emplace_back(ToStd(field.name_string()), ToStd(field.value()));
    return {ToStd(request.method_string()), ToStd(request.target()), request.version(), fields, !parser.is_done()};
}

HttpResponse Respond(const HeadRead &read, const RequestHead &head, std::string_view peer,
                     std::chrono::steady_clock::time_point arrival, const RequestHandler &handler,
                     std::string_view connectionClient)
{
    // Past the limit the head is refused as too large, whatever else may be wrong with it.
    if (read.error == http::error::header_limit || read.size > read.headLimit)
        return Refusal(http::status::request_header_fields_too_large, 11);
    if (read.error)
        return Refusal(http::status::bad_request, 11);
    if (!FramedSoundly(head))
        return Refusal(http::status::bad_request, head.version);
    if (head.bodyFollows && head.method == "GET")
        return Refusal(http::status::bad_request, head.version);

    std::string madeTarget;
    ServiceResponse answer =
        handler({head.method, OriginForm(head.target, madeTarget), peer, head.fields, arrival, connectionClient});
    return {
        .status = answer.status,
        .version = head.version,
        .contentType = answer.contentType,
        // The body that was not read would be taken for the next request. A client over its rate
        // gets no more of the connection: it would go on holding it.
        .keepAlive = KeptAlive(head) && !head.bodyFollows && answer.status != 429,
        .body = std::move(answer.body),
        .headOnly = head.method == "HEAD",
        .retryAfter = answer.retryAfter,
        .rateLimitPolicy = std::move(answer.rateLimitPolicy),
    };
}

HttpResponse Respond(const HeadRead &read, const HeadParser &parser, std::string_view peer,
                     std::chrono::steady_clock::time_point arrival, const RequestHandler &handler)
{
    std::vector<HeaderField> fields;
    return Respond(read, read.error ? RequestHead{} : HeadOf(parser, fields), peer, arrival, handler);
}

std::string ResponseBytes(const HttpResponse &answer)
{
    // "HTTP/1.1 200 ": the version's two digits and the status's three, put in place.
    char statusLine[] = "HTTP/x.x xxx ";
    statusLine[5] = char('0' + answer.version / 10);
    statusLine[7] = char('0' + answer.version % 10);
    statusLine[9] = char('0' + answer.status / 100);
    statusLine[10] = char('0' + answer.status / 10 % 10);
    statusLine[11] = char('0' + answer.status % 10);
    const std::string_view reason = ToStd(http::obsolete_reason(http::int_to_status(answer.status)));
    constexpr std::string_view LineEnd = "\r\n";
    constexpr std::string_view ContentType = "Content-Type: ";
    // A browser shows a page as the type says, never as what it guesses from the bytes.
    const std::string_view noSniff =
        answer.contentType.starts_with("text/html") ? "X-Content-Type-Options: nosniff\r\n" : "";
    // As Beast's keep_alive() sets it: HTTP/1.1 says when it closes, HTTP/1.0 when it stays.
    const std::string_view connection = answer.version >= 11 ? (answer.keepAlive ? "" : "Connection: close\r\n")
                                        : answer.keepAlive   ? "Connection: keep-alive\r\n"
                                                             : "";
    constexpr std::string_view RetryAfter = "Retry-After: ";
    char retryText[12];
    const std::string_view retry(retryText, std::to_chars(retryText, std::end(retryText), answer.retryAfter).ptr);
    constexpr std::string_view RateLimitPolicy = "RateLimit-Policy: ";
    constexpr std::string_view ContentLength = "Content-Length: ";
    char lengthText[24];
    const std::string_view length(lengthText, std::to_chars(lengthText, std::end(lengthText), answer.body.size()).ptr);
    const std::string_view body = answer.headOnly ? std::string_view() : std::string_view(answer.body);

    std::string bytes;
    bytes.reserve(
        sizeof statusLine - 1 + reason.size() + LineEnd.size() +
        (answer.contentType.empty() ? 0 : ContentType.size() + answer.contentType.size() + LineEnd.size()) +
        noSniff.size() + (answer.retryAfter ? RetryAfter.size() + retry.size() + LineEnd.size() : 0) +
        (answer.rateLimitPolicy.empty() ? 0 : RateLimitPolicy.size() + answer.rateLimitPolicy.size() + LineEnd.size()) +
        connection.size() + ContentLength.size() + length.size() + 2 * LineEnd.size() + body.size());
    bytes.append(statusLine, sizeof statusLine - 1);
    bytes += reason;
    bytes += LineEnd;
    if (!answer.contentType.empty()) {
        bytes += ContentType;
        bytes += answer.contentType;
        bytes += LineEnd;
    }
    bytes += noSniff;
    if (answer.retryAfter) {
        bytes += RetryAfter;
        bytes += retry;
        bytes += LineEnd;
    }
    if (!answer.rateLimitPolicy.empty()) {
        bytes += RateLimitPolicy;
        bytes += answer.rateLimitPolicy;
        bytes += LineEnd;
    }
    if (!answer.closedAtStop)
        bytes += connection;
    bytes += ContentLength;
    bytes += length;
    bytes += LineEnd;
    if (answer.closedAtStop)
        bytes += connection;
    bytes += LineEnd;
    bytes += body;
    return bytes;
}

} // namespace service
