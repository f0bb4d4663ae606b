/*
 * Finds the macro-region of a province by matching a short name from a table and then checking
 * what follows it.
 */
#include "chinaarea.h"

#include <array>

namespace service {

namespace {

struct ProvinceArea
{
    std::string_view province;
    std::string_view area;
};

constexpr std::array<ProvinceArea, 34> ProvinceAreas{{
    {"北京", "华北"}, {"天津", "华北"},   {"河北", "华北"}, {"山西", "华北"}, {"内蒙古", "华北"}, {"辽宁", "东北"},
    {"吉林", "东北"}, {"黑龙江", "东北"}, {"上海", "华东"}, {"江苏", "华东"}, {"浙江", "华东"},   {"安徽", "华东"},
    {"福建", "华东"}, {"江西", "华东"},   {"山东", "华东"}, {"台湾", "华东"}, {"河南", "华中"},   {"湖北", "华中"},
    {"湖南", "华中"}, {"广东", "华南"},   {"广西", "华南"}, {"海南", "华南"}, {"香港", "华南"},   {"澳门", "华南"},
    {"重庆", "西南"}, {"四川", "西南"},   {"贵州", "西南"}, {"云南", "西南"}, {"西藏", "西南"},   {"陕西", "西北"},
    {"甘肃", "西北"}, {"青海", "西北"},   {"宁夏", "西北"}, {"新疆", "西北"},
}};

// What may follow a province's short name in its full name.
constexpr std::array<std::string_view, 8> ProvinceSuffixes{
    "", "省", "市", "自治区", "壮族自治区", "回族自治区", "维吾尔自治区", "特别行政区",
};

} // namespace

// The returned view points into the constant table, so it outlives the argument.
std::string_view ChinaAreaOf(std::string_view province)
{
    for (const ProvinceArea &entry : ProvinceAreas) {
        if (!province.starts_with(entry.province))
            continue;
        // The rest must be a listed suffix in full: "内蒙古自治区" leaves "自治区" and matches, while
        // "海南藏族自治州" starts with "海南" but leaves "藏族自治州" and does not. The empty suffix admits the
        // bare short name.
        const std::string_view suffix = province.substr(entry.province.size());
        for (std::string_view allowed : ProvinceSuffixes) {
            if (suffix == allowed)
                return entry.area;
        }
    }
    return {};
}

} // namespace service
