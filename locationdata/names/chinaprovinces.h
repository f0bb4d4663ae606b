#pragma once

#include <string_view>

namespace service {

// A province-level division of China as answers name it.
struct ChinaProvince
{
    std::string_view shortName; // 广东
    std::string_view fullName;  // 广东省, the usual name
    std::string_view area;      // 华南: one of 华北, 东北, 华东, 华中, 华南, 西南, 西北
};

// The province that name means, in any of the spellings data uses: Chinese with or without its
// suffix (广东, 广东省, 广西壮族自治区), or in Latin letters with or without one, in any case
// ("Guangdong", "Guangdong Sheng", "Guangxi Zhuang Autonomous Region", "Inner Mongolia"). Nothing
// for any other name.
const ChinaProvince *FindChinaProvince(std::string_view name);

} // namespace service
