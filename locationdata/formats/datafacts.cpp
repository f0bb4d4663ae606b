#include "datafacts.h"

namespace service {

DataFacts SourceDataFacts(const std::filesystem::path &file, const LocationSource &source, DataRole role)
{
    DataFacts facts{role,
                    file.string(),
                    std::string(source.Format()),
                    source.Ranges(),
                    std::chrono::system_clock::now(),
                    source.BuiltAt(),
                    false,
                    {}};
    if (facts.builtAt)
        return facts;
    facts.builtAtIsFileTime = true;
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(file, error);
    if (!error)
        facts.builtAt = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(modified));
    return facts;
}

} // namespace service
