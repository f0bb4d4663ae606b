#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The bytes of a GET of target over HTTP/1.1 with a Host field and these further fields, each
// ending in CRLF.
std::string Get(std::string_view target, std::string_view fields = "");

// The bytes of a response head as the service writes it: the status line, Content-Type unless
// empty, the further fields, Content-Length.
std::string Head(std::string_view statusLine, std::string_view contentType, std::size_t contentLength,
                 std::string_view extraFields = "");

// The first line of a body, without its line feed: the health probe's verdict.
std::string_view FirstLine(std::string_view body);
