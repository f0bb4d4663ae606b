#include "countrycodes.h"

#include <unicode/locid.h>
#include <unicode/udata.h>
#include <unicode/unistr.h>
#include <unicode/ures.h>

#include <memory>

namespace service {

namespace {

struct BundleCloser
{
    void operator()(UResourceBundle *bundle) const { ures_close(bundle); }
};
using Bundle = std::unique_ptr<UResourceBundle, BundleCloser>;

// ICU's Chinese names of regions by their codes, read in one pass over the table that its display
// names come from: asking for each region's display name in turn opens the table again each time.
std::map<std::string, icu::UnicodeString, std::less<>> ChineseRegionNames()
{
    std::map<std::string, icu::UnicodeString, std::less<>> names;
    UErrorCode status = U_ZERO_ERROR;
    const Bundle regions(ures_open(U_ICUDATA_NAME U_TREE_SEPARATOR_STRING "region", "zh", &status));
    const Bundle countries(ures_getByKey(regions.get(), "Countries", nullptr, &status));
    while (U_SUCCESS(status) && ures_hasNext(countries.get())) {
        int32_t length = 0;
        const char *code = nullptr;
        const UChar *name = ures_getNextString(countries.get(), &length, &code, &status);
        if (U_SUCCESS(status) && code != nullptr)
            names.emplace(code, icu::UnicodeString(name, length));
    }
    return names;
}

} // namespace

CountryCodes::CountryCodes()
{
    const auto chineseNames = ChineseRegionNames();
    for (const char *const *code = icu::Locale::getISOCountries(); *code; ++code) {
        // The table holds more than ISO 3166's regions (EU, 419), and not every one of them.
        const auto found = chineseNames.find(std::string_view(*code));
        if (found == chineseNames.end())
            continue;
        icu::UnicodeString displayName = found->second;
        std::string name;
        displayName.toUTF8String(name);
        m_names.emplace(*code, name);
        // ICU writes 刚果（金） where the data writes 刚果金.
        std::string dataName;
        displayName.findAndReplace(u"（", u"").findAndReplace(u"）", u"").toUTF8String(dataName);
        m_codes.emplace(std::move(dataName), *code);
    }
    for (const auto &[name, code] : m_codes)
        m_exactCodes.emplace(name, code);
}

std::string_view CountryCodes::CodeOf(std::string_view chineseName) const
{
    constexpr std::string_view Unknown = "XX";
    if (chineseName.empty())
        return Unknown;
    if (const auto exact = m_exactCodes.find(chineseName); exact != m_exactCodes.end())
        return exact->second;
    const auto found = m_codes.lower_bound(chineseName);
    if (found == m_codes.end() || !found->first.starts_with(chineseName))
        return Unknown;
    if (found->first == chineseName)
        return found->second;
    const auto next = std::next(found);
    if (next != m_codes.end() && next->first.starts_with(chineseName))
        return Unknown;
    return found->second;
}

std::string_view CountryCodes::NameOf(std::string_view code) const
{
    const auto found = m_names.find(code);
    return found == m_names.end() ? std::string_view{} : std::string_view(found->second);
}

} // namespace service
