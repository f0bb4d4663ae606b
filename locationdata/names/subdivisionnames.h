#pragma once

#include "result.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace service {

// Where Debian's iso-codes keeps the ISO 3166-2 subdivisions and their Chinese translations.
inline const std::filesystem::path IsoSubdivisionsFile = "/usr/share/iso-codes/json/iso_3166-2.json";
inline const std::filesystem::path IsoSubdivisionsChinese = "/usr/share/locale/zh_CN/LC_MESSAGES/iso_3166-2.mo";

// Chinese names of the world's subdivisions (states, provinces, regions) that iso-codes translates.
class SubdivisionNames
{
public:
    SubdivisionNames() = default;

    // Reads the subdivisions (JSON) and their translations (a gettext catalog), those of the country
    // with countryCode alone where one is given; gives what is wrong with either file otherwise.
    static quellory::Result<SubdivisionNames> Load(const std::filesystem::path &subdivisions,
                                                   const std::filesystem::path &translations,
                                                   std::string_view countryCode = {});

    // The Chinese name of a subdivision of the country countryCode ("US"), known by the part of its
    // code after the dash ("CA"), or else by its English name as iso-codes writes it ("California"),
    // in any case; empty when there is none.
    std::string_view ChineseName(std::string_view countryCode, std::string_view code,
                                 std::string_view englishName) const;

    std::size_t Size() const { return m_byCode.size(); }

private:
    std::map<std::string, std::string, std::less<>> m_byCode; // "US-CA" → 加利福尼亚州
    std::map<std::string, std::string, std::less<>> m_byName; // "US|california" → 加利福尼亚州
};

} // namespace service
