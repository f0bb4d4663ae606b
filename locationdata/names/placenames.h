#pragma once

#include "countrycodes.h"
#include "sourcerecord.h"
#include "subdivisionnames.h"

#include <cstdint>
#include <functional>
#include <mutex>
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
    // The subdivisions' names read by read, once the first record with a subdivision needs them: a
    // lookup or two from a terminal need not wait for the whole world's.
    explicit PlaceNames(std::function<SubdivisionNames()> read);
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
    const SubdivisionNames &Subdivisions() const;

    CountryCodes m_countries;
    mutable std::once_flag m_subdivisionsRead;
    mutable std::function<SubdivisionNames()> m_readSubdivisions;
    mutable SubdivisionNames m_subdivisions;
};

} // namespace service
