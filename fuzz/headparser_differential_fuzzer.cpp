// The common head's reader against Beast's parser, its oracle: whatever bytes the reader takes as a
// common head, Beast reads alike (tests/service/support/beasthead.h says what must agree). What the
// reader leaves to Beast is not looked at: Beast reads it in the service as well.
#include "beasthead.h"
#include "commonhead.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Small, so that heads past them are short inputs that run fast.
constexpr std::uint32_t HeadLimit = 512;
constexpr std::size_t Room = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::array<service::HeaderField, Room> room;
    const auto common = service::ReadCommonHead(bytes, HeadLimit, room);
    if (!common)
        return 0;
    if (const auto difference = DifferenceFromBeast(bytes, HeadLimit, *common)) {
        std::fprintf(stderr, "the common head differs from Beast's: %s\n", difference->c_str());
        std::abort();
    }
    return 0;
}
