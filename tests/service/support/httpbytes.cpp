/*
 * Builds the bytes of GET requests and of response heads in a fixed field order, with CRLF line
 * ends and an empty line to close the head.
 */
#include "httpbytes.h"

std::string Get(std::string_view target, std::string_view fields)
{
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: www.quellory.com\r\n" + std::string(fields) + "\r\n";
}

std::string Head(std::string_view statusLine, std::string_view contentType, std::size_t contentLength,
                 std::string_view extraFields)
{
    std::string head = std::string(statusLine) + "\r\n";
    if (!contentType.empty())
        head += "Content-Type: " + std::string(contentType) + "\r\n";
    // Pages tell a browser not to take them for anything else.
    if (contentType.starts_with("text/html"))
        head += "X-Content-Type-Options: nosniff\r\n";
    return head + std::string(extraFields) + "Content-Length: " + std::to_string(contentLength) + "\r\n\r\n";
}

// With no line feed, find gives npos and the whole body is returned. The view points into the
// caller's bytes, which must outlive it.
std::string_view FirstLine(std::string_view body) { return body.substr(0, body.find('\n')); }
