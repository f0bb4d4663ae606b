#include "countrycodes.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace service {

CountryCodes::CountryCodes()
{
    const icu::Locale chinese("zh");
    for (const char *const *code = icu::Locale::getISOCountries(); *code; ++code) {
        icu::UnicodeString displayName;
        icu::Locale("", *code).getDisplayCountry(chinese, displayName);
        std::string name;
        displayName.toUTF8String(name);
        // ICU falls back to the code itself when it has no Chinese name.
        if (name == *code)
            continue;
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
