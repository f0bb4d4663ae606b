#include "updatepage.h"

namespace lookups {

std::u16string MakeUpdateUrl(std::u16string_view siteBase, std::u16string_view productCode,
                             std::u16string_view versionText)
{
    std::u16string url{siteBase};
    url += u"/?v=";
    url += productCode;
    url += versionText;
    return url;
}

} // namespace lookups
