#include "anyformat.h"

#include "ip2regionsource.h"
#include "ipdbsource.h"
#include "maxminddbsource.h"
#include "xdbsource.h"

#include <array>

namespace service {

using quellory::Failure;

namespace {

// The order in which a file is offered to the formats: ip2region, which keeps no mark of its own and
// is recognised the most loosely, last, after xdb, whose header it could take for its own.
constexpr std::array<const DataFormat *, 4> Formats = {&MaxMindDbFormat, &IpdbFormat, &XdbFormat, &Ip2RegionFormat};

// "MaxMind DB, ipdb, xdb, ip2region".
std::string FormatNames()
{
    std::string names;
    for (const DataFormat *format : Formats)
        names += (names.empty() ? "" : ", ") + std::string(format->name);
    return names;
}

LoadedSource LoadKnownFormat(const OpenedDataFile &file, LoadFor purpose)
{
    if (file.Size() == 0)
        return Failure{"is empty"};
    for (const DataFormat *format : Formats) {
        if (format->recognise(file))
            return format->load(file, purpose);
    }
    return Failure{"not a data file of a known format (" + FormatNames() + ")"};
}

} // namespace

LoadedSource LoadLocationSource(const std::filesystem::path &file, std::size_t maxBytes, LoadFor purpose)
{
    return OpenThenLoad(file, maxBytes,
                        [purpose](const OpenedDataFile &opened) { return LoadKnownFormat(opened, purpose); });
}

LoadedSource LoadLocationSourceAs(const DataFormat &format, const std::filesystem::path &file, std::size_t maxBytes,
                                  LoadFor purpose)
{
    return OpenThenLoad(file, maxBytes,
                        [&format, purpose](const OpenedDataFile &opened) { return format.load(opened, purpose); });
}

} // namespace service
