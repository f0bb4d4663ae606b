#include "updatepage.h"

#include "productfacts.h"

#include <algorithm>

namespace lookups {

std::u16string MakeUpdateUrl(std::u16string_view siteBase, std::u16string_view productCode,
                             std::u16string_view versionText)
{
    // Made at its full length, then filled in (the path and field name are ASCII, one unit a character):
    // appends one after another make GCC 12 at -O3 warn of an overlap that cannot happen.
    const std::string_view path = quellory::UpdatePath;
    const std::string_view field = quellory::UpdateVersionField;
    std::u16string url(siteBase.size() + path.size() + 1 + field.size() + 1 + productCode.size() + versionText.size(),
                       u'\0');
    auto end = std::copy(siteBase.begin(), siteBase.end(), url.begin());
    end = std::copy(path.begin(), path.end(), end);
    *end++ = u'?';
    end = std::copy(field.begin(), field.end(), end);
    *end++ = u'=';
    end = std::copy(productCode.begin(), productCode.end(), end);
    std::copy(versionText.begin(), versionText.end(), end);
    return url;
}

} // namespace lookups
