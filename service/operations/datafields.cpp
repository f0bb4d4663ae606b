/*
 * Turns the facts about the data in use into one flat list of log fields, first for the main file
 * and then for its layers. A file's role picks a row of names, so the same code writes each part
 * and the names keep the parts apart. An optional time decides between the two public forms: path
 * and age are written only when it is given. The age comes from one function, which the warning
 * about old data uses too.
 */
#include "datafields.h"

namespace service {

namespace {

// Each file's fields are named after its part: data=, ipv6_data=, country_data=, second_data=.
struct FieldNames
{
    // Views of string literals, so a LogField, whose name is a view as well, stays valid after the
    // call that made it.
    std::string_view file, format, ranges, built, builtFrom, addresses, ageDays, licence;
};

constexpr FieldNames DetailNames{"data",           "data_format",   "data_ranges", "data_built", "data_built_from",
                                 "data_addresses", "data_age_days", "data_licence"};
constexpr FieldNames Ipv6DetailNames{"ipv6_data",          "ipv6_data_format",     "ipv6_data_ranges",
                                     "ipv6_data_built",    "ipv6_data_built_from", "ipv6_data_addresses",
                                     "ipv6_data_age_days", "ipv6_data_licence"};
constexpr FieldNames CountryNames{"country_data",          "country_data_format",     "country_data_ranges",
                                  "country_data_built",    "country_data_built_from", "country_data_addresses",
                                  "country_data_age_days", "country_data_licence"};
constexpr FieldNames SecondDetailNames{"second_data",          "second_data_format",     "second_data_ranges",
                                       "second_data_built",    "second_data_built_from", "second_data_addresses",
                                       "second_data_age_days", "second_data_licence"};

// Two files of the same role would give fields of the same names, so the list is unambiguous only
// while each file has its own role.
const FieldNames &NamesOf(DataRole role)
{
    switch (role) {
    case DataRole::Ipv6Detail:
        return Ipv6DetailNames;
    case DataRole::Country:
        return CountryNames;
    case DataRole::SecondDetail:
        return SecondDetailNames;
    // Detail, and a value outside the enum, takes the plain names after the switch.
    case DataRole::Detail:
        break;
    }
    return DetailNames;
}

std::string Addresses(const DataFacts &data)
{
    return data.holdsIpv4 && data.holdsIpv6 ? "ipv4+ipv6" : data.holdsIpv6 ? "ipv6" : data.holdsIpv4 ? "ipv4" : "none";
}

void AddFields(std::vector<LogField> &fields, const DataFacts &data,
               std::optional<std::chrono::system_clock::time_point> now)
{
    const FieldNames &names = NamesOf(data.role);
    if (now)
        fields.push_back({names.file, data.file});
    fields.push_back({names.format, data.format});
    fields.push_back({names.ranges, std::int64_t(data.ranges)});
    fields.push_back({names.built, data.builtAt ? UtcTimestamp(*data.builtAt) : std::string("unknown")});
    fields.push_back({names.builtFrom, std::string(data.builtAtIsFileTime ? "file-time" : "metadata")});
    fields.push_back({names.addresses, Addresses(data)});
    if (now) {
        const std::optional<std::int64_t> days = DataAgeDays(data, *now);
        fields.push_back(days ? LogField{names.ageDays, *days} : LogField{names.ageDays, std::string("unknown")});
    }
    fields.push_back({names.licence, data.licence.value_or("unknown")});
}

std::vector<LogField> Fields(const DataFacts &data, std::optional<std::chrono::system_clock::time_point> now)
{
    std::vector<LogField> fields;
    AddFields(fields, data, now);
    // Follows one level only: layers held by a layer would not be listed.
    for (const DataFacts &layer : data.layers)
        AddFields(fields, layer, now);
    return fields;
}

} // namespace

std::vector<LogField> DataFields(const DataFacts &data, std::chrono::system_clock::time_point now)
{
    return Fields(data, now);
}

std::vector<LogField> DataAgeFields(const DataFacts &data) { return Fields(data, std::nullopt); }

std::optional<std::int64_t> DataAgeDays(const DataFacts &data, std::chrono::system_clock::time_point now)
{
    if (!data.builtAt)
        return std::nullopt;
    // Without this case, data built an hour after now would be rounded down to -1 day.
    if (*data.builtAt > now)
        return 0;
    // Rounds down, so 47 hours give 1 day.
    return std::chrono::floor<std::chrono::days>(now - *data.builtAt).count();
}

// The name of the file field serves as the prefix, since the other names in a row are that name
// with a suffix: ipv6_data, ipv6_data_format.
std::string_view DataFieldPrefix(DataRole role) { return NamesOf(role).file; }

} // namespace service
