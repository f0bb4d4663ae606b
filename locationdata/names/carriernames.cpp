/*
 * Matches an operator's name against each carrier in turn, its Chinese spellings whole and its
 * English ones by their beginning, and hands the name back unchanged when nothing fits.
 */
#include "carriernames.h"

#include "asciicase.h"

#include <algorithm>
#include <array>

namespace service {

namespace {

struct Carrier
{
    std::string_view name;
    std::array<std::string_view, 2> chinese;      // whole names only: 中华电信 is Taiwan's, not 电信
    std::array<std::string_view, 3> englishStart; // lower case; the start of what data writes
};

constexpr std::array<Carrier, 5> Carriers{{
    {"电信", {"电信", "中国电信"}, {"china telecom", "chinanet"}},
    {"联通", {"联通", "中国联通"}, {"china unicom", "china netcom"}},
    {"移动", {"移动", "中国移动"}, {"china mobile"}},
    {"铁通", {"铁通", "中国铁通"}, {"china tietong"}},
    {"教育网", {"教育网", "中国教育网"}, {"cernet", "china education and research network"}},
}};

} // namespace

std::string_view CarrierName(std::string_view isp)
{
    for (const Carrier &carrier : Carriers) {
        if (std::ranges::find(carrier.chinese, isp) != carrier.chinese.end())
            return carrier.name;
        for (std::string_view start : carrier.englishStart) {
            // Carriers with fewer than three English spellings leave empty views in the array, and
            // an empty start would begin any name.
            if (!start.empty() && quellory::StartsWithIgnoringAsciiCase(isp, start))
                return carrier.name;
        }
    }
    // This view is the caller's own text, not a literal of the table, so it lives as long as isp's
    // bytes do.
    return isp;
}

} // namespace service
