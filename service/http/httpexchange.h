#pragma once

#include "servicerequest.h"

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstdint>
#include <string_view>

namespace service {

// What the server does between reading a request head and writing its response, without a socket,
// so that the fuzz target runs the same code. No route reads a body, so none is ever read.
using HeadParser = boost::beast::http::request_parser<boost::beast::http::empty_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// Whether reading a head ended with nothing to answer: the client went away or fell silent.
bool EndsWithoutAnswer(const boost::beast::error_code &headError);

// How reading one head into a parser whose header_limit was headLimit ended.
struct HeadRead
{
    boost::beast::error_code error;
    std::size_t size;        // bytes the head took
    std::uint32_t headLimit; // Beast's own check lets a few bytes more through
};

// The response to the head in parser, or to the error that reading it ended with: 431 for a head
// over the limit, 400 for bytes that are no HTTP/1 request head and for a GET with a body.
// The connection stays open only after a request without a body that did not ask to close it.
HttpResponse Respond(const HeadRead &read, const HeadParser &parser, std::string_view peer,
                     std::chrono::steady_clock::time_point arrival, const RequestHandler &handler);

// The bytes of response as they go on the wire: status line, fields in their order, and body; the
// bytes Beast's serializer writes, made in one pass into one buffer of their exact size, so that a
// response costs one write and one allocation.
std::string ResponseBytes(const HttpResponse &response);

} // namespace service
