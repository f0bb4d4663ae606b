// Feeds any text to FormatLocationAnswer.
#include "locationanswer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A byte below 0xFF is the code unit of the same value; 0xFF takes the next two bytes as one code unit,
// high byte first. JSON's ASCII stays one byte for the fuzzer to change, and every code unit, lone
// surrogates and U+FEFF included, stays in reach.
constexpr std::uint8_t WideUnitMark = 0xFF;

std::u16string CodeUnits(const std::uint8_t *data, std::size_t size)
{
    std::u16string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != WideUnitMark) {
            text += static_cast<char16_t>(data[i]);
        } else if (i + 2 < size) {
            text += static_cast<char16_t>(data[i + 1] << 8 | data[i + 2]);
            i += 2;
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const lookups::LocationOutcome outcome = lookups::FormatLocationAnswer(CodeUnits(data, size));
    // The display text never keeps a double quote or a colon, whatever the answer held.
    if (const auto *shown = std::get_if<lookups::HasText>(&outcome);
        shown != nullptr && shown->text.find_first_of(u"\":") != std::u16string::npos)
        std::abort();
    return 0;
}
