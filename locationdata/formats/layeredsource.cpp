/*
 * Combines one country source with an ordered list of detail sources behind a single lookup
 * interface. A lookup turns the country source's record into a code, then tries the details in
 * order until one yields the same code. Every result leaves through FromLayer, which marks its key
 * with its layer. The constructor's checks let the other methods use the sources without null
 * tests.
 */
#include "layeredsource.h"

#include <algorithm>
#include <stdexcept>

namespace service {

namespace {

bool Known(std::string_view code) { return !code.empty() && code != "XX"; }

// The record as the layered source gives it: its key tells the layer that gave it (0 for the country
// alone, 1 on for the detail files) above the source's own key.
std::optional<SourceRecord> FromLayer(std::size_t layer, std::optional<SourceRecord> record)
{
    // Two files may use the same key, so the layer goes into the bits above it: key 5 from layer 2
    // becomes 2 << SourceKeyBits | 5. A key already reaching those bits is dropped, while the
    // record stays.
    if (record && record->key)
        record->key = *record->key >> SourceKeyBits == 0
                          ? std::optional(std::uint64_t{layer} << SourceKeyBits | *record->key)
                          : std::nullopt;
    return record;
}

} // namespace

LayeredSource::LayeredSource(std::shared_ptr<const LocationSource> country,
                             std::vector<std::shared_ptr<const LocationSource>> details, CountryCodeOf codeOf)
    : m_country(std::move(country)), m_details(std::move(details)), m_codeOf(std::move(codeOf))
{
    // Tests the members, since the parameters have been moved from.
    if (!m_country || m_details.empty() || std::ranges::find(m_details, nullptr) != m_details.end())
        throw std::invalid_argument("a layered source needs a country file and at least one detail file");
}

std::optional<SourceRecord> LayeredSource::Find(const IpAddress &address) const
{
    // Kept until the return, as code may view text inside this record.
    const std::optional<SourceRecord> country = m_country->Find(address);
    const std::string_view code = country ? m_codeOf(*country) : std::string_view{};
    // Beyond this check country holds a record, because a missing one gives an empty code; the
    // dereferences below rely on that.
    if (!Known(code))
        return FromLayer(1, m_details.front()->Find(address));
    for (std::size_t index = 0; index < m_details.size(); ++index) {
        const std::optional<SourceRecord> record = m_details[index]->Find(address);
        if (record && m_codeOf(*record) == code)
            return FromLayer(index + 1, record);
    }
    // No detail file agrees: what it names lies in another country, which its record alone tells.
    SourceRecord countryAlone;
    countryAlone.countryCode = code;
    countryAlone.country = country->country;
    countryAlone.countryInChinese = country->countryInChinese;
    countryAlone.key = country->key;
    return FromLayer(0, countryAlone);
}

bool LayeredSource::HoldsIpv4() const
{
    return m_country->HoldsIpv4() ||
           std::ranges::any_of(m_details, [](const auto &detail) { return detail->HoldsIpv4(); });
}

bool LayeredSource::HoldsIpv6() const
{
    return m_country->HoldsIpv6() ||
           std::ranges::any_of(m_details, [](const auto &detail) { return detail->HoldsIpv6(); });
}

std::string_view LayeredSource::Format() const { return m_details.front()->Format(); }

std::size_t LayeredSource::Ranges() const { return m_details.front()->Ranges(); }

std::optional<std::chrono::system_clock::time_point> LayeredSource::BuiltAt() const
{
    return m_details.front()->BuiltAt();
}

} // namespace service
