#pragma once

#include "locationsource.h"

#include <functional>
#include <memory>
#include <vector>

namespace service {

// The answer of several files at once: a country file, built from the registries and so the more
// often right about the country, and detail files, which name provinces, cities and operators but
// lag behind blocks that moved. Where the country file has the address, its country holds, and the
// first detail file that agrees on it gives the rest; where none agrees, the answer names the
// country alone. Where the country file lacks the address, the first detail file answers alone.
// The key of what it gives tells the file whose record made it: the country file's, for the country
// alone, or a detail file's.
class LayeredSource : public LocationSource
{
public:
    // The ISO 3166-1 alpha-2 code of the country a record names, in whatever words its data uses;
    // empty or "XX" when unknown. The names know it: the data files do not all keep codes.
    using CountryCodeOf = std::function<std::string_view(const SourceRecord &)>;

    LayeredSource(std::shared_ptr<const LocationSource> country,
                  std::vector<std::shared_ptr<const LocationSource>> details, CountryCodeOf codeOf);

    std::optional<SourceRecord> Find(const IpAddress &address) const override;
    // Whatever any of the files holds.
    bool HoldsIpv4() const override;
    bool HoldsIpv6() const override;
    // The first detail file's: the one that names the most.
    std::string_view Format() const override;
    std::size_t Ranges() const override;
    std::optional<std::chrono::system_clock::time_point> BuiltAt() const override;

private:
    std::shared_ptr<const LocationSource> m_country;
    std::vector<std::shared_ptr<const LocationSource>> m_details;
    CountryCodeOf m_codeOf;
};

} // namespace service
