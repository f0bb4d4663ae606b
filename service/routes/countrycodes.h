#pragma once

#include <map>
#include <string>
#include <string_view>

namespace service {

// ISO 3166 alpha-2 codes by the Chinese names that ICU displays for the regions, taken from ICU
// once, so that no table of names has to be kept by hand.
class CountryCodes
{
public:
    CountryCodes();

    // The code of a country named in Chinese: the region of that name, else the only region whose
    // name begins with it (the data says 孟加拉 where ICU says 孟加拉国); "XX" when none or several.
    std::string_view CodeOf(std::string_view chineseName) const;

private:
    std::map<std::string, std::string, std::less<>> m_codes;
};

} // namespace service
