#pragma once

#include "locationsource.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace service {

// Which part a file plays in the answers.
enum class DataRole {
    Detail,       // the data the answers name places and operators from
    Ipv6Detail,   // the detail file's in IPv6 addresses, where each family has a file of its own
    Country,      // the registry-based file whose country holds where it has the address
    SecondDetail, // asked for the names where the detail file disagrees with the country file
};

// What operators are told of the data in use: at start, in the metrics, on each reload.
struct DataFacts
{
    DataRole role = DataRole::Detail;
    std::string file;
    std::string format;
    std::size_t ranges = 0;
    bool holdsIpv4 = false;
    bool holdsIpv6 = false;
    std::chrono::system_clock::time_point loadedAt{};
    // When the data was built: by its own metadata where its format has a date, else the file's time.
    std::optional<std::chrono::system_clock::time_point> builtAt{};
    bool builtAtIsFileTime = true;
    // The licence the data is under, as whoever installed it recorded it beside the file; nothing
    // when none did.
    std::optional<std::string> licence{};
    // The other files of layered answers, each told as this one, in the order of their roles; empty
    // for answers from one file.
    std::vector<DataFacts> layers{};
};

// The facts of a file just loaded. Where the format holds no date of its own, the file's
// modification time stands in for it, which the data fetch, the update command and a copy keep. The
// licence is the first line of FILE.licence, where the update command and the package record it.
DataFacts SourceDataFacts(const std::filesystem::path &file, const LocationSource &source,
                          DataRole role = DataRole::Detail);

} // namespace service
