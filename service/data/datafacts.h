#pragma once

#include <chrono>
#include <cstddef>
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
    // The data's own build date, where its format gives one.
    std::optional<std::chrono::system_clock::time_point> builtAt;
};

} // namespace service
