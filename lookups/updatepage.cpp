#include "updatepage.h"

#include "asciitext.h"
#include "productfacts.h"

namespace lookups {

std::u16string MakeUpdateUrl(std::u16string_view siteBase, std::u16string_view productCode,
                             std::u16string_view versionText)
{
    std::u16string url{siteBase};
    AppendAscii(url, quellory::UpdatePath);
    url += u'?';
    AppendAscii(url, quellory::UpdateVersionField);
    url += u'=';
    url += productCode;
    url += versionText;
    return url;
}

} // namespace lookups
