#include "mmdbrecord.h"

namespace service {

namespace {

using Value = MmdbData::Value;
using Type = MmdbData::Type;

bool IsMap(const std::optional<Value> &value) { return value && value->type == Type::Map; }

// The first of the network operator's names that is not empty: its ISP, the organisation, the
// autonomous system's.
std::string_view Operator(const MmdbData &data, const std::optional<Value> &isp,
                          const std::optional<Value> &organization, const std::optional<Value> &system)
{
    for (const std::optional<Value> *name : {&isp, &organization, &system}) {
        if (const std::string_view text = data.Text(*name); !text.empty())
            return text;
    }
    return {};
}

std::string_view OperatorIn(const MmdbData &data, const Value &map)
{
    const auto [isp, organization, system] =
        data.Members(map, std::to_array<std::string_view>({"isp", "organization", "autonomous_system_organization"}));
    return Operator(data, isp, organization, system);
}

using Name = MmdbName;

// The name in the "names" map of a GeoIP2 place: the Chinese one where there is one, else the English.
Name NameIn(const MmdbData &data, const std::optional<Value> &names, MmdbNamesRead *namesRead)
{
    if (!IsMap(names))
        return {};
    if (namesRead) {
        const auto [place, added] = namesRead->try_emplace({names->payload, names->size});
        if (added)
            place->second = NameIn(data, names, nullptr);
        return place->second;
    }
    const auto [chinese, english] = data.Members(*names, std::to_array<std::string_view>({"zh-CN", "en"}));
    if (const std::string_view text = data.Text(chinese); !text.empty())
        return {text, true};
    return {data.Text(english), false};
}

// A GeoIP2 place: its ISO code and its name.
struct Place
{
    std::string_view code;
    Name name;
};

Place PlaceIn(const MmdbData &data, const Value &map, MmdbNamesRead *namesRead)
{
    const auto [code, names] = data.Members(map, std::to_array<std::string_view>({"iso_code", "names"}));
    return {data.Text(code), NameIn(data, names, namesRead)};
}

} // namespace

SourceRecord ReadMmdbRecord(const MmdbData &data, std::size_t offset, MmdbNamesRead *namesRead)
{
    SourceRecord record;
    record.key = data.ValueOffset(offset);
    const std::optional<Value> root = data.At(offset);
    if (!IsMap(root))
        return record;
    // Every key of either layout, in one pass over the record's map.
    const auto [country, subdivisions, city, traits, countryCode, state1, isp, organization, system] = data.Members(
        *root, std::to_array<std::string_view>({"country", "subdivisions", "city", "traits", "country_code", "state1",
                                                "isp", "organization", "autonomous_system_organization"}));
    if (IsMap(country)) {
        // GeoIP2's City and Country layouts, and DB-IP's own.
        const Place countryPlace = PlaceIn(data, *country, namesRead);
        record.countryCode = countryPlace.code;
        record.country = countryPlace.name.text;
        record.countryInChinese = countryPlace.name.chinese;
        // The first subdivision, the largest.
        if (subdivisions && subdivisions->type == Type::Array && subdivisions->size > 0) {
            if (const std::optional<Value> first = data.At(subdivisions->payload); IsMap(first)) {
                const Place subdivision = PlaceIn(data, *first, namesRead);
                record.subdivisionCode = subdivision.code;
                record.subdivision = subdivision.name.text;
                record.subdivisionInChinese = subdivision.name.chinese;
            }
        }
        if (IsMap(city)) {
            const auto [geonameId, names] =
                data.Members(*city, std::to_array<std::string_view>({"geoname_id", "names"}));
            record.city = NameIn(data, names, namesRead).text;
            record.cityId = data.Uint32(geonameId).value_or(0);
        }
        if (IsMap(traits))
            record.isp = OperatorIn(data, *traits);
    } else if (record.countryCode = data.Text(countryCode); !record.countryCode.empty()) {
        // ip-location-db's flat layout, in English, which names no operator.
        record.subdivision = data.Text(state1);
        record.city = data.Text(city);
    } else {
        // No place: GeoIP2's ISP and ASN layouts name the operator at the top, others in traits.
        if (IsMap(traits))
            record.isp = OperatorIn(data, *traits);
        if (record.isp.empty())
            record.isp = Operator(data, isp, organization, system);
    }
    return record;
}

} // namespace service
