#pragma once

#include "countrycodes.h"
#include "sourcerecord.h"
#include "subdivisionnames.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace service {

// A location as the answer gives it. The views point into the data's record or into the names
// below, so they live as long as both.
struct NamedLocation
{
    std::string_view country{};
    std::string_view countryCode{}; // "XX" when unknown
    std::string_view area{};        // the macro-region of a Chinese province, else empty
    std::string_view region{};
    std::string_view city{};
    std::string_view isp{};
    std::uint32_t cityId = 0;
};

// Gives a record of any data source Chinese names wherever they can be had: the data's own Chinese
// names first; a Chinese province, in any spelling, by its usual name; else the country by ICU's
// Chinese name for its code and the subdivision by iso-codes' translation; the data's text for the rest.
class PlaceNames
{
public:
    explicit PlaceNames(SubdivisionNames subdivisions = {});

    // Whose subdivisions a read gives: the whole world's at once (read is given no country), or a
    // country's alone, each read when a record of that country first needs it.
    enum class SubdivisionsRead { Whole, ByCountry };
    // The subdivisions' names read by read once a record with a subdivision needs them: a lookup or
    // two from a terminal need not wait for the whole world's.
    PlaceNames(std::function<SubdivisionNames(std::string_view country)> read, SubdivisionsRead how);
    PlaceNames(const PlaceNames &) = delete;
    PlaceNames &operator=(const PlaceNames &) = delete;

    NamedLocation Name(const SourceRecord &record) const;
    // The country code the answer gives the record: its own, or the one of its name, in Chinese or
    // English; "XX" when unknown.
    std::string_view CountryCode(const SourceRecord &record) const;
    // The code a registry files the record's place under: its country's, but TW, HK and MO for
    // Taiwan, Hong Kong and Macau, which Chinese data names as provinces of China.
    std::string_view RegistryCode(const SourceRecord &record) const;

private:
    const SubdivisionNames &Subdivisions(std::string_view countryCode) const;

    CountryCodes m_countries;
    const std::function<SubdivisionNames(std::string_view country)> m_readSubdivisions;
    const bool m_byCountry = false;
    mutable std::once_flag m_wholeRead;
    mutable SubdivisionNames m_whole;
    mutable std::mutex m_byCountryMutex;
    mutable std::map<std::string, SubdivisionNames, std::less<>> m_countrySubdivisions;
};

} // namespace service
