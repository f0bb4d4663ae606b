#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace service {

// The most a data file may hold unless --max-data-bytes says otherwise: room for the commercial City
// files of MaxMind DB and ipdb, which run to a hundred megabytes and more.
inline constexpr std::size_t DefaultMaxDataBytes = std::size_t{256} << 20;

// The bytes of a data file, or one phrase that says why it cannot be used. Only a regular file is
// read (a directory, FIFO or device is refused without waiting on it), and only one no larger than
// maxBytes, which is checked before any byte is read.
std::variant<std::string, std::string> ReadDataFile(const std::filesystem::path &file, std::size_t maxBytes);

// The phrase that ReadDataFile gives for a file that is not a regular one, or that holds more than
// maxBytes; nothing for one it would read. For readers that map a file instead of reading it.
std::optional<std::string> DataFileRefusal(bool regularFile, std::uintmax_t size, std::size_t maxBytes);

} // namespace service
