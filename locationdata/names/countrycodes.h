#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace service {

// ISO 3166 alpha-2 codes and the Chinese names that ICU displays for the regions, both ways, taken
// from ICU once, so that no table of names has to be kept by hand.
class CountryCodes
{
public:
    CountryCodes();

    // The code of a country named in Chinese: the region of that name, else the only region whose
    // name begins with it (the data says 孟加拉 where ICU says 孟加拉国); "XX" when none or several.
    std::string_view CodeOf(std::string_view chineseName) const;

    // ICU's Chinese name of the region with code ("US" → 美国); empty when ICU has none.
    std::string_view NameOf(std::string_view code) const;

private:
    // Looked up by a name's view, without making a string of it.
    struct NameHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };

    // Every answer asks for the code of a name that is almost always whole: found at once here, and
    // only then among the names that begin with it.
    std::unordered_map<std::string, std::string_view, NameHash, std::equal_to<>> m_exactCodes;
    std::map<std::string, std::string, std::less<>> m_codes;
    std::map<std::string, std::string, std::less<>> m_names;
};

} // namespace service
