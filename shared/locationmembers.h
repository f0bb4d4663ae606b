#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace quellory {

// The members of a location answer's "data", in the order the service writes them and the program
// reads them: the program takes what it shows by position, not by name.
inline constexpr auto LocationMembers = std::to_array<std::string_view>({
    "country",
    "country_id",
    "area",
    "area_id",
    "region",
    "region_id",
    "city",
    "city_id",
    "county",
    "county_id",
    "isp",
    "isp_id",
    "ip",
});
// The maker's service has always answered with thirteen; the program needs every one up to the last.
static_assert(LocationMembers.size() == 13);

// Where the member of that name stands, for text of either side's characters (char, char16_t); a name
// that is not a member's does not compile.
template <typename Char, std::size_t Size> consteval std::size_t LocationMemberPosition(const Char (&name)[Size])
{
    const std::basic_string_view<Char> wanted(name, Size - 1);
    const auto found = std::ranges::find_if(
        LocationMembers, [&](std::string_view member) { return std::ranges::equal(member, wanted); });
    if (found == LocationMembers.end())
        throw "not a member of a location answer";
    return std::size_t(found - LocationMembers.begin());
}

} // namespace quellory
