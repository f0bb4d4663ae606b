#pragma once

#include "locationsource.h"
#include "openeddatafile.h"
#include "result.h"

#include <memory>
#include <string_view>

namespace service {

// A loaded data file, or what is wrong with it.
using LoadedSource = quellory::Result<std::unique_ptr<const LocationSource>>;

// What a file is loaded for: a service's many lookups, which are worth the whole file checked and
// its tables built up front, and read whole, so that no change to the file can reach a lookup in the
// months it runs; a list's, checked the same way but mapped as it lies, since the run ends long
// before an update comes; or one lookup, which reads the file as it lies, unchecked.
enum class LoadFor { ManyLookups, List, OneLookup };

// How a file's bytes are kept for purpose.
constexpr FileBytes::Kept KeptFor(LoadFor purpose)
{
    return purpose == LoadFor::ManyLookups ? FileBytes::Kept::Read : FileBytes::Kept::Mapped;
}

// A format of data file, as LoadLocationSource meets it: its name, how its files are told by their
// content, and how one is loaded. Both look at a file already opened and checked.
struct DataFormat
{
    // As messages name the format: "MaxMind DB".
    std::string_view name;
    // A cheap look at a few of the file's bytes: true for a file of the format, and for one that is
    // broken further on, so that its load can say what is wrong; false for a file of another format.
    bool (*recognise)(const OpenedDataFile &file);
    // Makes every check of the format's own, whether or not the file was recognised first: a file
    // that is not of the format is refused, saying why, without the file's name.
    LoadedSource (*load)(const OpenedDataFile &file, LoadFor purpose);
};

} // namespace service
