#pragma once

#include <string_view>

namespace service {

// The macro-region (华北, 东北, 华东, 华中, 华南, 西南, 西北) of a Chinese province, named as the
// region database names it, with or without a suffix such as 省, 市 or 自治区; empty for any other name.
std::string_view ChinaAreaOf(std::string_view province);

} // namespace service
