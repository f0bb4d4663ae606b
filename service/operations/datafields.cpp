#include "datafields.h"

namespace service {

std::vector<LogField> DataFields(const DataFacts &data)
{
    std::vector<LogField> fields{{"data", data.file}};
    const std::vector<LogField> age = DataAgeFields(data);
    fields.insert(fields.end(), age.begin(), age.end());
    return fields;
}

std::vector<LogField> DataAgeFields(const DataFacts &data)
{
    return {{"data_format", data.format},
            {"data_ranges", std::int64_t(data.ranges)},
            {"data_built", data.builtAt ? UtcTimestamp(*data.builtAt) : std::string("unknown")},
            {"data_built_from", std::string(data.builtAtIsFileTime ? "file-time" : "metadata")}};
}

} // namespace service
