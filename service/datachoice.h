#pragma once

#include "datafileset.h"

#include <filesystem>
#include <optional>
#include <string>

namespace service {

// A data file as the command line leaves it: the one the operator named, or the default.
struct DataOption
{
    std::string file;
    bool named = false;
};

struct DataChoice
{
    DataFiles files;
    // The default country file, left out because it is not there; the start line says so.
    std::optional<std::filesystem::path> missingCountry;
};

// The files the service loads, at start and on each SIGHUP. The detail file, named or the default,
// and a named country file ("none" for none) are always loaded, and stop the start when they cannot
// be. The default country file layers only the default detail file: an operator who brings a file of
// their own gets its answers alone. It is left out where it is not installed, as in a build tree.
DataChoice ChooseDataFiles(const DataOption &detail, const DataOption &country);

} // namespace service
