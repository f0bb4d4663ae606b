#include "httpexchange.h"

#include <boost/beast/http/error.hpp>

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
    // The body that was not read would be taken for the next request.
    response.keep_alive(request.keep_alive() && !hasBody);
    response.body() = std::move(answer.body);
    response.prepare_payload();
    return response;
}

} // namespace service
