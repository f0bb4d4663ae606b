// Feeds any Content-Type value and body to DecodeBodyText: the first line of the input is the
// header value, the rest the body (all of it the body when there is no line feed).
#include "bodytext.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::size_t lineEnd = input.find('\n');
    if (lineEnd == std::string_view::npos)
        lookups::DecodeBodyText({}, input);
    else
        lookups::DecodeBodyText(input.substr(0, lineEnd), input.substr(lineEnd + 1));
    return 0;
}
