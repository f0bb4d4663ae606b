#pragma once

#include "locationsource.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace service {

// What operators are told of the data in use: at start, in the metrics, on each reload.
struct DataFacts
{
    std::string file;
    std::string format;
    std::size_t ranges = 0;
    std::chrono::system_clock::time_point loadedAt;
    // When the data was built: by its own metadata where its format has a date, else the file's time.
    std::optional<std::chrono::system_clock::time_point> builtAt;
    bool builtAtIsFileTime = true;
};

// The facts of a file just loaded. Where the format holds no date of its own, the file's
// modification time stands in for it, which the data fetch, the update command and a copy keep.
DataFacts SourceDataFacts(const std::filesystem::path &file, const LocationSource &source);

} // namespace service
