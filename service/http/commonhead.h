#pragma once

#include "requesthead.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace service {

// A request head read by ReadCommonHead, and the bytes it took.
struct CommonHead
{
    RequestHead head;
    std::size_t size;
};

// Nearly every request is a GET or HEAD with a small head that came whole in one read: this reads such
// a head at the start of bytes, its fields put in room, much faster than Beast's parser. Anything else
// gives nothing and is left to Beast, which reads every head: a method other than GET or HEAD, a
// target or field value of other bytes than visible ASCII, spaces and tabs, a line that does not end
// in CR LF, a folded line, a body's framing (Content-Length, Transfer-Encoding), Connection options
// that are no list of tokens, more fields than room holds, a head over headLimit or not all in bytes.
// What it reads, Beast reads alike: the fuzz target headparser_differential_fuzzer holds it to that.
std::optional<CommonHead> ReadCommonHead(std::string_view bytes, std::uint32_t headLimit, std::span<HeaderField> room);

} // namespace service
