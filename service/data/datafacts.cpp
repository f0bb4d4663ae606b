/*
 * Gathers the facts of an ip2region file: its block count, the present time as load time, and its
 * modification time as build time, left empty when that cannot be read.
 */
#include "datafacts.h"

namespace service {

DataFacts RegionDataFacts(const std::filesystem::path &file, const RegionDatabase &database)
{
    DataFacts facts{file.string(), "ip2region", database.BlockCount(), std::chrono::system_clock::now(), {}, true};
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(file, error);
    if (!error)
        facts.builtAt = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(modified));
    return facts;
}

} // namespace service
