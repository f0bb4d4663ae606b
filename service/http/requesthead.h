#pragma once

#include "servicerequest.h"

#include <span>
#include <string_view>

namespace service {

// What answering needs of a request head, whichever parser read it; the views live in the bytes read
// or in the parser.
struct RequestHead
{
    std::string_view method;
    std::string_view target;
    unsigned version = 11; // 10 for HTTP/1.0, 11 for HTTP/1.1
    std::span<const HeaderField> fields;
    bool bodyFollows = false;
};

} // namespace service
