#pragma once

#include "datafacts.h"
#include "dataformat.h"
#include "layeredsource.h"
#include "openeddatafile.h"
#include "result.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace service {

// The files the answers come from: the detail file alone (with a file of its own for IPv6 addresses,
// where the data comes as one file for each family), or layered on a registry-based country file,
// with a second detail file for the names where the first disagrees with it.
struct DataFiles
{
    DataFiles(std::filesystem::path detailFile) : detail(std::move(detailFile)) {}

    std::filesystem::path detail;
    std::optional<std::filesystem::path> ipv6Detail;
    std::optional<std::filesystem::path> country;
    std::optional<std::filesystem::path> secondDetail;
};

struct LoadedData
{
    std::shared_ptr<const LocationSource> source;
    DataFacts facts; // the detail file's, with the others' among its layers
};

// Loads every file, each of any format and within maxBytes. codeOf tells the country code of a
// record, for layered answers. Gives the data, or one line that says which file cannot be used and why.
quellory::Result<LoadedData> LoadDataFiles(const DataFiles &files, std::size_t maxBytes,
                                           const LayeredSource::CountryCodeOf &codeOf,
                                           LoadFor purpose = LoadFor::ManyLookups);

} // namespace service
