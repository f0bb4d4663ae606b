#pragma once

#include "dataformat.h"

#include <filesystem>

namespace service {

// Loads a data file of any format the service reads, told apart by its content and not its name.
// Gives the source, or one line that says why the file cannot be used: a file that no format
// recognises is refused as none of them, one that a format recognises gets that format's own checks.
LoadedSource LoadLocationSource(const std::filesystem::path &file, std::size_t maxBytes,
                                LoadFor purpose = LoadFor::ManyLookups);

// Loads a data file as format, whatever its content: that format's checks say what is wrong with it.
LoadedSource LoadLocationSourceAs(const DataFormat &format, const std::filesystem::path &file,
                                  std::size_t maxBytes = DefaultMaxDataBytes, LoadFor purpose = LoadFor::ManyLookups);

} // namespace service
