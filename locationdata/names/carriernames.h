#pragma once

#include <string_view>

namespace service {

// The network operator as answers name it: the main Chinese carriers by their usual short Chinese
// names (电信, 联通, 移动, 铁通, 教育网), whether the data writes them in Chinese (中国电信) or in
// English (China Telecom, CHINANET, China Unicom, CERNET); any other operator as the data gives it.
std::string_view CarrierName(std::string_view isp);

} // namespace service
