#pragma once

#include <string>
#include <string_view>

namespace lookups {

// The maker's update page for this product and version; nothing is encoded.
std::u16string MakeUpdateUrl(std::u16string_view siteBase, std::u16string_view productCode,
                             std::u16string_view versionText);

} // namespace lookups
