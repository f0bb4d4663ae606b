/*
 * Builds lookups between country codes and names from ICU's region tables. The constructor reads
 * the Chinese names, which serve both directions, while the English ones are read by the first
 * call that needs them. Both languages share one search: the exact name, then a beginning that
 * fits a single name, then "XX".
 */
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

// ICU's names of regions in language by their codes, read in one pass over the table that its
// display names come from: asking for each region's display name in turn opens the table each time.
std::map<std::string, icu::UnicodeString, std::less<>> RegionNames(const char *language)
{
    std::map<std::string, icu::UnicodeString, std::less<>> names;
    UErrorCode status = U_ZERO_ERROR;
    const Bundle regions(ures_open(U_ICUDATA_NAME U_TREE_SEPARATOR_STRING "region", language, &status));
    const Bundle countries(ures_getByKey(regions.get(), "Countries", nullptr, &status));
    // A failed open or key lookup leaves status failed, so the loop is skipped and the map comes
    // back empty; names then resolve to "XX".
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
    const auto chineseNames = RegionNames("zh");
    for (const char *const *code = icu::Locale::getISOCountries(); *code; ++code) {
        // The tables hold more than ISO 3166's regions (EU, 419), and not every one of them.
        const auto found = chineseNames.find(std::string_view(*code));
        if (found == chineseNames.end())
            continue;
        icu::UnicodeString displayName = found->second;
        std::string name;
        // This copy must be made before the replacements below, which change displayName in place:
        // NameOf gives ICU's spelling with its parentheses, while CodeOf searches the one without.
        displayName.toUTF8String(name);
        m_names.emplace(*code, name);
        // ICU writes 刚果（金） where the data writes 刚果金.
        std::string dataName;
        displayName.findAndReplace(u"（", u"").findAndReplace(u"）", u"").toUTF8String(dataName);
        m_chinese.Add(std::move(dataName), *code);
    }
}

std::string_view CountryCodes::CodeOfEnglish(std::string_view englishName) const
{
    // Threads that arrive during the first read wait for it; afterwards m_english is only read, so
    // the search below takes no lock.
    std::call_once(m_englishRead, [this] {
        const auto englishNames = RegionNames("en");
        for (const char *const *code = icu::Locale::getISOCountries(); *code; ++code) {
            if (const auto english = englishNames.find(std::string_view(*code)); english != englishNames.end()) {
                std::string englishName;
                english->second.toUTF8String(englishName);
                m_english.Add(std::move(englishName), *code);
            }
        }
    });
    return m_english.CodeOf(englishName);
}

void CountryCodes::CodesByName::Add(std::string name, std::string_view code)
{
    // The name is copied here and moved on the next line, so the order matters. When two codes
    // share a name, emplace keeps the first.
    m_exact.emplace(name, code);
    m_sorted.emplace(std::move(name), code);
}

std::string_view CountryCodes::CodesByName::CodeOf(std::string_view name) const
{
    constexpr std::string_view Unknown = "XX";
    // Every name begins with the empty one, so it is settled before the prefix search.
    if (name.empty())
        return Unknown;
    if (const auto exact = m_exact.find(name); exact != m_exact.end())
        return exact->second;
    // Names sharing a beginning stand together in sorted order, so looking at the first and its
    // neighbour is enough. "Hong Kong" reaches "Hong Kong SAR China" and the next name differs,
    // giving HK; "South" fits several names and gives "XX".
    const auto found = m_sorted.lower_bound(name);
    if (found == m_sorted.end() || !found->first.starts_with(name))
        return Unknown;
    const auto next = std::next(found);
    if (next != m_sorted.end() && next->first.starts_with(name))
        return Unknown;
    return found->second;
}

std::string_view CountryCodes::NameOf(std::string_view code) const
{
    const auto found = m_names.find(code);
    return found == m_names.end() ? std::string_view{} : std::string_view(found->second);
}

} // namespace service
