#include "xdbregion.h"

#include <algorithm>
#include <array>

namespace service {

namespace {

constexpr std::size_t MostFields = 5;

// The text's fields up to MostFields, and how many it holds in all.
struct Fields
{
    std::array<std::string_view, MostFields> values{};
    unsigned count = 0;
};

// One pass over the bytes: a lookup reads a region each time, and its fields are a few bytes long,
// shorter than memchr is worth calling for.
Fields SplitFields(std::string_view text)
{
    Fields fields;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at < text.size() && text[at] != '|')
            continue;
        if (fields.count < MostFields)
            fields.values[fields.count] = text.substr(start, at - start);
        ++fields.count;
        start = at + 1;
    }
    return fields;
}

bool IsCountryCode(std::string_view field)
{
    return field == "0" ||
           (field.size() == 2 && std::ranges::all_of(field, [](char c) { return c >= 'A' && c <= 'Z'; }));
}

std::string_view Known(std::string_view field) { return field == "0" ? std::string_view{} : field; }

// Chinese names hold bytes past ASCII; English ones do not.
bool InChinese(std::string_view name)
{
    return std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

} // namespace

XdbRegionShape ShapeOfXdbRegion(std::string_view text)
{
    const Fields fields = SplitFields(text);
    return {fields.count, fields.count >= 5 && IsCountryCode(fields.values[4])};
}

SourceRecord ReadXdbRegion(std::string_view text, XdbRegionLayout layout)
{
    const Fields fields = SplitFields(text);
    // Where the province is: after the area in the files that have one.
    const std::size_t province = layout == XdbRegionLayout::WithArea ? 2 : 1;
    SourceRecord record;
    record.country = Known(fields.values[0]);
    record.countryInChinese = InChinese(record.country);
    record.subdivision = Known(fields.values[province]);
    record.subdivisionInChinese = InChinese(record.subdivision);
    record.city = Known(fields.values[province + 1]);
    record.isp = Known(fields.values[province + 2]);
    if (layout == XdbRegionLayout::WithCountryCode)
        record.countryCode = Known(fields.values[4]);
    return record;
}

} // namespace service
