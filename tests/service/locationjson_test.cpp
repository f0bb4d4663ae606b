/*
 * Holds the lookup answer to its exact text, from the Chinese names in the data to the JSON sent
 * back. ChinaAreaOf turns a province into its area and CountryCodes turns a country into its
 * two-letter code. LocationJson joins both with a record and the address asked for. Its JSON is
 * compared as a whole string, so the order of keys and the way missing values are written count
 * too.
 */
#include "chinaarea.h"
#include "countrycodes.h"
#include "locationjson.h"

#include <gtest/gtest.h>

using namespace service;

namespace {

TEST(ChinaArea, EveryProvinceOfTheDataHasItsArea)
{
    // Each province as the ip2region data names it, and as it is named in full.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"北京", "华北"},           {"天津", "华北"},       {"河北省", "华北"},
        {"山西省", "华北"},         {"内蒙古", "华北"},     {"内蒙古自治区", "华北"},
        {"辽宁省", "东北"},         {"吉林省", "东北"},     {"黑龙江省", "东北"},
        {"上海", "华东"},           {"上海市", "华东"},     {"江苏省", "华东"},
        {"浙江省", "华东"},         {"安徽省", "华东"},     {"福建省", "华东"},
        {"江西省", "华东"},         {"山东省", "华东"},     {"台湾省", "华东"},
        {"河南省", "华中"},         {"湖北省", "华中"},     {"湖南省", "华中"},
        {"广东省", "华南"},         {"广东", "华南"},       {"广西", "华南"},
        {"广西壮族自治区", "华南"}, {"海南省", "华南"},     {"香港", "华南"},
        {"香港特别行政区", "华南"}, {"澳门", "华南"},       {"重庆", "西南"},
        {"四川省", "西南"},         {"贵州省", "西南"},     {"云南省", "西南"},
        {"西藏", "西南"},           {"西藏自治区", "西南"}, {"陕西省", "西北"},
        {"甘肃省", "西北"},         {"青海省", "西北"},     {"宁夏", "西北"},
        {"宁夏回族自治区", "西北"}, {"新疆", "西北"},       {"新疆维吾尔自治区", "西北"},
    };
    for (const auto &[province, area] : cases)
        EXPECT_EQ(ChinaAreaOf(province), area) << province;
}

TEST(ChinaArea, OtherNamesHaveNone)
{
    // Only whole names match: 广 merely begins a known name, 广东省省 carries its suffix twice and 北京路
    // starts with a known name, so matching by prefix would give the wrong result.
    for (std::string_view name : {"", "0", "广", "广东省省", "东京都", "加利福尼亚", "内网IP", "山", "北京路"})
        EXPECT_EQ(ChinaAreaOf(name), "") << name;
}

TEST(CountryCodes, ComeFromTheChineseRegionNames)
{
    const CountryCodes codes;
    // 几内亚 begins 几内亚比绍, and 刚果金 and 刚果布 differ only in the last character, so part of a name is
    // not enough to pick a code. XX is the answer for a name without one, the empty name included.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"中国", "CN"},   {"美国", "US"},     {"日本", "JP"},   {"德国", "DE"},   {"澳大利亚", "AU"},
        {"刚果金", "CD"}, {"刚果布", "CG"},   {"孟加拉", "BD"}, {"几内亚", "GN"}, {"几内亚比绍", "GW"},
        {"欧洲", "XX"},   {"亚太地区", "XX"}, {"", "XX"},       {"内网IP", "XX"}, {"圣", "XX"},
    };
    for (const auto &[name, code] : cases)
        EXPECT_EQ(codes.CodeOf(name), code) << name;
}

TEST(LocationJson, AreaOnlyInChinaAndIdsTheDataCannotGiveAreMinusOne)
{
    const CountryCodes codes;
    // 广东省 by itself has the area 华南, but the country here is not 中国, so area stays empty.
    const SourceRecord japan{.country = "日本", .subdivision = "广东省", .city = "东京", .isp = "KDDI"};
    // An id without a city name is not passed on: city_id is -1 despite the 166.
    const SourceRecord noCity{.country = "美国", .cityId = 166};
    EXPECT_EQ(LocationJson(noCity, "8.8.8.8", codes),
              R"({"code":0,"data":{"country":"美国","country_id":"US","area":"","area_id":"-1","region":"",)"
              R"("region_id":"-1","city":"","city_id":"-1","county":"","county_id":"-1","isp":"",)"
              R"("isp_id":"-1","ip":"8.8.8.8"}})");
    EXPECT_EQ(LocationJson(japan, "1.0.16.1", codes),
              R"({"code":0,"data":{"country":"日本","country_id":"JP","area":"","area_id":"-1","region":"广东省",)"
              R"("region_id":"-1","city":"东京","city_id":"-1","county":"","county_id":"-1","isp":"KDDI",)"
              R"("isp_id":"-1","ip":"1.0.16.1"}})");
}

TEST(LocationJson, NamesAreEscapedAsJsonStrings)
{
    const CountryCodes codes;
    // The hex escape ends before h, which is no hex digit, so isp holds the single byte 1 between
    // g and h. With a city name present, the id 7 is written.
    const SourceRecord record{.country = "a\"b", .subdivision = "c\\d", .city = "e\nf", .isp = "g\x01h", .cityId = 7};
    EXPECT_EQ(LocationJson(record, "1.2.3.4", codes),
              R"({"code":0,"data":{"country":"a\"b","country_id":"XX","area":"","area_id":"-1","region":"c\\d",)"
              R"("region_id":"-1","city":"e\nf","city_id":"7","county":"","county_id":"-1","isp":"g\u0001h",)"
              R"("isp_id":"-1","ip":"1.2.3.4"}})");
}

TEST(LocationJson, AddressInNoBlockHasEmptyNames)
{
    // No record still gives code 0 and the full set of keys, with empty names and -1 for ids.
    EXPECT_EQ(LocationJson(std::nullopt, "1.2.3.4", CountryCodes{}),
              R"({"code":0,"data":{"country":"","country_id":"XX","area":"","area_id":"-1","region":"",)"
              R"("region_id":"-1","city":"","city_id":"-1","county":"","county_id":"-1","isp":"",)"
              R"("isp_id":"-1","ip":"1.2.3.4"}})");
}

// Here data is a string, not an object; code 1 tells the two shapes apart.
TEST(LocationJson, InvalidAddress) { EXPECT_EQ(InvalidAddressJson(), R"({"code":1,"data":"invalid ip"})"); }

} // namespace
