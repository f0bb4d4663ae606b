#include "datafields.h"

namespace service {

namespace {

// Each file's fields are named after its part: data=, country_data=, second_data=.
struct FieldNames
{
    std::string_view file, format, ranges, built, builtFrom;
};

FieldNames NamesOf(DataRole role)
{
    switch (role) {
    case DataRole::Country:
        return {"country_data", "country_data_format", "country_data_ranges", "country_data_built",
                "country_data_built_from"};
    case DataRole::SecondDetail:
        return {"second_data", "second_data_format", "second_data_ranges", "second_data_built",
                "second_data_built_from"};
    case DataRole::Detail:
        break;
    }
    return {"data", "data_format", "data_ranges", "data_built", "data_built_from"};
}

void AddFields(std::vector<LogField> &fields, const DataFacts &data, bool withFile)
{
    const FieldNames names = NamesOf(data.role);
    if (withFile)
        fields.push_back({names.file, data.file});
    fields.push_back({names.format, data.format});
    fields.push_back({names.ranges, std::int64_t(data.ranges)});
    fields.push_back({names.built, data.builtAt ? UtcTimestamp(*data.builtAt) : std::string("unknown")});
    fields.push_back({names.builtFrom, std::string(data.builtAtIsFileTime ? "file-time" : "metadata")});
}

std::vector<LogField> Fields(const DataFacts &data, bool withFile)
{
    std::vector<LogField> fields;
    AddFields(fields, data, withFile);
    for (const DataFacts &layer : data.layers)
        AddFields(fields, layer, withFile);
    return fields;
}

} // namespace

std::vector<LogField> DataFields(const DataFacts &data) { return Fields(data, true); }

std::vector<LogField> DataAgeFields(const DataFacts &data) { return Fields(data, false); }

} // namespace service
