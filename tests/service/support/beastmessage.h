#pragma once

#include "httpexchange.h"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

// An answer of the server as a message made with Beast's own calls: what the bytes the server writes
// are held against, since Beast's serializer writes that message right.
inline boost::beast::http::response<boost::beast::http::string_body> AsBeastMessage(const service::HttpResponse &answer)
{
    namespace http = boost::beast::http;
    http::response<http::string_body> response(http::int_to_status(answer.status), answer.version);
    if (!answer.contentType.empty())
        response.set(http::field::content_type, std::string(answer.contentType));
    if (answer.contentType.starts_with("text/html"))
        response.set("X-Content-Type-Options", "nosniff");
    if (answer.retryAfter)
        response.set(http::field::retry_after, std::to_string(answer.retryAfter));
    if (!answer.rateLimitPolicy.empty())
        response.set("RateLimit-Policy", answer.rateLimitPolicy);
    response.keep_alive(answer.keepAlive || answer.closedAtStop);
    response.body() = answer.body;
    response.prepare_payload();
    if (answer.closedAtStop)
        response.keep_alive(false);
    if (answer.headOnly)
        response.body().clear();
    return response;
}
