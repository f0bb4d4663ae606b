#pragma once

#include "requesthead.h"
#include "servicerequest.h"

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// What the server does between reading a request head and writing its response, without a socket,
// so that the fuzz target runs the same code. No route reads a body, so none is ever read.
using HeadParser = boost::beast::http::request_parser<boost::beast::http::empty_body>;

// Whether reading a head ended with nothing to answer: the client went away or fell silent.
bool EndsWithoutAnswer(const boost::beast::error_code &headError);

// How reading one head into a parser whose header_limit was headLimit ended.
struct HeadRead
{
    boost::beast::error_code error;
    std::size_t size;        // bytes the head took
    std::uint32_t headLimit; // Beast's own check lets a few bytes more through
};

// The response to one request head, before it is written.
struct HttpResponse
{
    unsigned status = 404;
    unsigned version = 11;        // the request's: 10 or 11
    std::string_view contentType; // a text that lasts, as a constant does; no Content-Type field when empty
    bool keepAlive = false;
    std::string body;
    bool headOnly = false; // a HEAD answer: the length of GET's body, and no body
    // Kept alive as the request asked, until the server began to stop: the field that closes it comes last.
    bool closedAtStop = false;
    unsigned retryAfter = 0;       // seconds for a Retry-After field; none when 0
    std::string rateLimitPolicy{}; // a RateLimit-Policy field's value; none when empty
};

// The target as a path and query: an absolute-form target ("http://host/path?query", as sent to a
// proxy) stands for the path and query in it, which a server must accept. made holds the text when
// it is not a part of target.
std::string_view OriginForm(std::string_view target, std::string &made);

// The head that parser has read whole, its fields put in fields.
RequestHead HeadOf(const HeadParser &parser, std::vector<HeaderField> &fields);

// The response to head, or to the error that reading it ended with (head is then not looked at):
// 431 for a head over the limit, 400 for bytes that are no HTTP/1 request head, for framing that
// leaves a doubt and for a GET with a body. The connection stays open only after a request without
// a body that did not ask to close it.
// connectionClient is the connection's client key, which the handler is given (ServiceRequest).
HttpResponse Respond(const HeadRead &read, const RequestHead &head, std::string_view peer,
                     std::chrono::steady_clock::time_point arrival, const RequestHandler &handler,
                     std::string_view connectionClient = {});
// The same for the head in parser.
HttpResponse Respond(const HeadRead &read, const HeadParser &parser, std::string_view peer,
                     std::chrono::steady_clock::time_point arrival, const RequestHandler &handler);

// The bytes of answer as they go on the wire: status line, Content-Type, nosniff for a page,
// Retry-After when set, the Connection field where the version needs one, Content-Length, blank line and body; the
// bytes that Beast's serializer writes for the same message, made in one pass into one buffer of their exact size, so
// that a response costs one write and one allocation.
std::string ResponseBytes(const HttpResponse &answer);

} // namespace service
