/*
 * Loads up to four files one after another through a single lambda, which checks each one, records
 * its facts and puts it in the slot for its role. The first file that fails ends the work, and its
 * failure is the result. Once all are loaded, an IPv6 file is joined with the main detail file
 * into one source, and a country file, if given, is layered with the details.
 */
#include "datafileset.h"

#include "anyformat.h"
#include "familypairsource.h"

namespace service {

quellory::Result<LoadedData> LoadDataFiles(const DataFiles &files, std::size_t maxBytes,
                                           const LayeredSource::CountryCodeOf &codeOf, LoadFor purpose)
{
    LoadedData loaded;
    std::vector<std::shared_ptr<const LocationSource>> details;
    std::shared_ptr<const LocationSource> ipv6Detail;
    std::shared_ptr<const LocationSource> country;
    quellory::Failure failure;
    // Loads one file into its place; false, with the failure kept, when it cannot be used.
    const auto load = [&](const std::filesystem::path &file, DataRole role) {
        LoadedSource source = LoadLocationSource(file, maxBytes, purpose);
        if (!source) {
            failure = std::move(source).TakeFailure();
            return false;
        }
        std::shared_ptr<const LocationSource> shared = std::move(source).Value();
        if (role == DataRole::Ipv6Detail && !shared->HoldsIpv6()) {
            failure = FileFailure(file, "holds no IPv6 addresses, for which it is named");
            return false;
        }
        // Read while shared still owns the source, since the move into its slot below empties it.
        DataFacts facts = SourceDataFacts(file, *shared, role);
        if (role == DataRole::Detail)
            loaded.facts = std::move(facts);
        else
            loaded.facts.layers.push_back(std::move(facts));
        (role == DataRole::Country      ? country
         : role == DataRole::Ipv6Detail ? ipv6Detail
                                        : details.emplace_back()) = std::move(shared);
        return true;
    };
    // The main detail file goes first: its facts replace loaded.facts whole, which would wipe out
    // layers added earlier, and its source must be details.front() below.
    if (!load(files.detail, DataRole::Detail) || (files.ipv6Detail && !load(*files.ipv6Detail, DataRole::Ipv6Detail)) ||
        (files.country && !load(*files.country, DataRole::Country)) ||
        (files.secondDetail && !load(*files.secondDetail, DataRole::SecondDetail)))
        return failure;
    // The pair takes the detail file's place, so that what follows handles it as a single source.
    if (ipv6Detail)
        details.front() = std::make_shared<const FamilyPairSource>(std::move(details.front()), std::move(ipv6Detail));
    // A second detail file serves only beside a country file.
    loaded.source = country ? std::make_shared<const LayeredSource>(std::move(country), std::move(details), codeOf)
                            : std::move(details.front());
    return loaded;
}

} // namespace service
