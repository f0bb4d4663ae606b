#include "datafields.h"

namespace service {

std::vector<LogField> DataFields(const DataFacts &data)
{
    return {{"data", data.file},
            {"data_format", data.format},
            {"data_ranges", std::int64_t(data.ranges)},
            {"data_built", data.builtAt ? UtcTimestamp(*data.builtAt) : std::string("unknown")},
            {"data_built_from", std::string(data.builtAtIsFileTime ? "file-time" : "metadata")}};
}

} // namespace service
