#include "chinaprovinces.h"

#include "asciicase.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace service {

namespace {

struct ProvinceSpellings
{
    ChinaProvince province;
    std::array<std::string_view, 2> latin; // lower case; the second may be empty
};

constexpr std::array<ProvinceSpellings, 34> Provinces{{
    {{"北京", "北京市", "华北"}, {"beijing"}},
    {{"天津", "天津市", "华北"}, {"tianjin"}},
    {{"河北", "河北省", "华北"}, {"hebei"}},
    {{"山西", "山西省", "华北"}, {"shanxi"}},
    {{"内蒙古", "内蒙古自治区", "华北"}, {"inner mongolia", "nei mongol"}},
    {{"辽宁", "辽宁省", "东北"}, {"liaoning"}},
    {{"吉林", "吉林省", "东北"}, {"jilin"}},
    {{"黑龙江", "黑龙江省", "东北"}, {"heilongjiang"}},
    {{"上海", "上海市", "华东"}, {"shanghai"}},
    {{"江苏", "江苏省", "华东"}, {"jiangsu"}},
    {{"浙江", "浙江省", "华东"}, {"zhejiang"}},
    {{"安徽", "安徽省", "华东"}, {"anhui"}},
    {{"福建", "福建省", "华东"}, {"fujian"}},
    {{"江西", "江西省", "华东"}, {"jiangxi"}},
    {{"山东", "山东省", "华东"}, {"shandong"}},
    {{"台湾", "台湾省", "华东"}, {"taiwan"}},
    {{"河南", "河南省", "华中"}, {"henan"}},
    {{"湖北", "湖北省", "华中"}, {"hubei"}},
    {{"湖南", "湖南省", "华中"}, {"hunan"}},
    {{"广东", "广东省", "华南"}, {"guangdong"}},
    {{"广西", "广西壮族自治区", "华南"}, {"guangxi"}},
    {{"海南", "海南省", "华南"}, {"hainan"}},
    {{"香港", "香港特别行政区", "华南"}, {"hong kong"}},
    {{"澳门", "澳门特别行政区", "华南"}, {"macau", "macao"}},
    {{"重庆", "重庆市", "西南"}, {"chongqing"}},
    {{"四川", "四川省", "西南"}, {"sichuan"}},
    {{"贵州", "贵州省", "西南"}, {"guizhou"}},
    {{"云南", "云南省", "西南"}, {"yunnan"}},
    {{"西藏", "西藏自治区", "西南"}, {"tibet", "xizang"}},
    {{"陕西", "陕西省", "西北"}, {"shaanxi"}},
    {{"甘肃", "甘肃省", "西北"}, {"gansu"}},
    {{"青海", "青海省", "西北"}, {"qinghai"}},
    {{"宁夏", "宁夏回族自治区", "西北"}, {"ningxia"}},
    {{"新疆", "新疆维吾尔自治区", "西北"}, {"xinjiang"}},
}};

// What may follow a province's short Chinese name.
constexpr std::array<std::string_view, 8> ChineseSuffixes{
    "", "省", "市", "自治区", "壮族自治区", "回族自治区", "维吾尔自治区", "特别行政区",
};

bool IsChineseSpelling(std::string_view name, const ChinaProvince &province)
{
    if (!name.starts_with(province.shortName))
        return false;
    const std::string_view suffix = name.substr(province.shortName.size());
    return std::ranges::find(ChineseSuffixes, suffix) != ChineseSuffixes.end();
}

// The Latin name, then nothing or a word after a space ("Sheng", "Shi", "Province", "Zhuangzu
// Zizhiqu", "Autonomous Region", "SAR"): "Shanxi" stays apart from "Shaanxi" that way.
bool IsLatinSpelling(std::string_view name, std::string_view latin)
{
    return !latin.empty() && quellory::StartsWithIgnoringAsciiCase(name, latin) &&
           (name.size() == latin.size() || name[latin.size()] == ' ');
}

// Every short name is two or three characters, of three bytes each in UTF-8.
constexpr std::array<std::size_t, 2> ShortNameSizes = {6, 9};
static_assert(std::ranges::all_of(Provinces, [](const ProvinceSpellings &entry) {
    return std::ranges::find(ShortNameSizes, entry.province.shortName.size()) != ShortNameSizes.end();
}));

// The province that name spells in Chinese, found by the short name it begins with: every layered
// answer asks, and a search of the table took most of such a lookup.
const ChinaProvince *ChineseSpelled(std::string_view name)
{
    static const auto byShortName = [] {
        std::unordered_map<std::string_view, const ChinaProvince *> provinces;
        for (const ProvinceSpellings &entry : Provinces)
            provinces.emplace(entry.province.shortName, &entry.province);
        return provinces;
    }();
    for (const std::size_t size : ShortNameSizes) {
        const auto found = byShortName.find(name.substr(0, size));
        if (found != byShortName.end() && IsChineseSpelling(name, *found->second))
            return found->second;
    }
    return nullptr;
}

} // namespace

const ChinaProvince *FindChinaProvince(std::string_view name)
{
    if (const ChinaProvince *chinese = ChineseSpelled(name))
        return chinese;
    const auto latin = std::ranges::find_if(Provinces, [name](const ProvinceSpellings &entry) {
        return IsLatinSpelling(name, entry.latin[0]) || IsLatinSpelling(name, entry.latin[1]);
    });
    return latin == Provinces.end() ? nullptr : &latin->province;
}

} // namespace service
