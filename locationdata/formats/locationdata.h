#pragma once

#include "datafile.h"
#include "locationsource.h"

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

namespace service {

// Loads a data file of any format the service reads, told apart by its content and not its name:
// MaxMind DB by the marker before its metadata, ipdb by the length and JSON metadata it begins with,
// ip2region v1 otherwise. Gives the source, or one line that says why the file cannot be used.
std::variant<std::unique_ptr<const LocationSource>, std::string> LoadLocationSource(const std::filesystem::path &file,
                                                                                    std::size_t maxBytes);

} // namespace service
