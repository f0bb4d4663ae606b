/*
 * Turns a data record into the names of an answer. The country code is settled first, and it
 * decides whether the region comes from the table of Chinese provinces, the data's own text or the
 * subdivision translations. Those translations are loaded on demand and shared between threads,
 * behind a once flag for the whole world or a mutex for single countries.
 */
#include "placenames.h"

#include "carriernames.h"
#include "chinaprovinces.h"

#include <utility>

namespace service {

PlaceNames::PlaceNames(SubdivisionNames subdivisions) : m_whole(std::move(subdivisions)) {}

PlaceNames::PlaceNames(std::function<SubdivisionNames(std::string_view country)> read, SubdivisionsRead how)
    : m_readSubdivisions(std::move(read)), m_byCountry(how == SubdivisionsRead::ByCountry)
{
}

const SubdivisionNames &PlaceNames::Subdivisions(std::string_view countryCode) const
{
    if (!m_byCountry) {
        std::call_once(m_wholeRead, [this] {
            // Without a reader, m_whole stays as the other constructor filled it.
            if (m_readSubdivisions)
                m_whole = m_readSubdivisions({});
        });
        return m_whole;
    }
    // Held through the read, so a country is read once while other callers wait. The reference
    // returned outlives the lock because map nodes stay put when others are inserted.
    const std::lock_guard lock(m_byCountryMutex);
    auto found = m_countrySubdivisions.find(countryCode);
    if (found == m_countrySubdivisions.end())
        found = m_countrySubdivisions.emplace(std::string(countryCode), m_readSubdivisions(countryCode)).first;
    return found->second;
}

std::string_view PlaceNames::CountryCode(const SourceRecord &record) const
{
    if (!record.countryCode.empty())
        return record.countryCode;
    return record.countryInChinese ? m_countries.CodeOf(record.country) : m_countries.CodeOfEnglish(record.country);
}

std::string_view PlaceNames::RegistryCode(const SourceRecord &record) const
{
    const std::string_view code = CountryCode(record);
    if (code != "CN")
        return code;
    const ChinaProvince *province = FindChinaProvince(record.subdivision);
    if (!province)
        return code;
    constexpr std::pair<std::string_view, std::string_view> FiledApart[] = {
        {"台湾", "TW"}, {"香港", "HK"}, {"澳门", "MO"}};
    // A CN record with subdivision 香港 gives HK here, though Name still answers CN for it; 广东
    // matches none and stays CN.
    for (const auto &[shortName, filedAs] : FiledApart) {
        if (province->shortName == shortName)
            return filedAs;
    }
    return code;
}

NamedLocation PlaceNames::Name(const SourceRecord &record) const
{
    NamedLocation named;
    named.countryCode = CountryCode(record);
    // A country already in Chinese keeps the data's wording; the empty view makes the next line
    // choose it.
    const std::string_view icuCountry =
        record.countryInChinese ? std::string_view{} : m_countries.NameOf(named.countryCode);
    named.country = icuCountry.empty() ? record.country : icuCountry;

    const ChinaProvince *province = named.countryCode == "CN" ? FindChinaProvince(record.subdivision) : nullptr;
    if (province) {
        named.region = province->fullName;
        named.area = province->area;
    } else if (record.subdivisionInChinese) {
        named.region = record.subdivision;
    } else if (!record.subdivisionCode.empty() || !record.subdivision.empty()) {
        // Records without a subdivision do not get this far, so they never trigger the load.
        const std::string_view chinese =
            Subdivisions(named.countryCode).ChineseName(named.countryCode, record.subdivisionCode, record.subdivision);
        named.region = chinese.empty() ? record.subdivision : chinese;
    }
    named.city = record.city;
    named.isp = CarrierName(record.isp);
    named.cityId = record.cityId;
    return named;
}

} // namespace service
