#include "countrycodes.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace service {

CountryCodes::CountryCodes()
{
    const icu::Locale chinese("zh");
    const icu::Locale english("en");
    for (const char *const *code = icu::Locale::getISOCountries(); *code; ++code) {
        const icu::Locale region("", *code);
        icu::UnicodeString displayName;
        region.getDisplayCountry(english, displayName);
        std::string englishName;
        displayName.toUTF8String(englishName);
        if (englishName != *code)
            m_english.Add(std::move(englishName), *code);

        displayName.remove();
        region.getDisplayCountry(chinese, displayName);
        std::string name;
        displayName.toUTF8String(name);
        // ICU falls back to the code itself when it has no Chinese name.
        if (name == *code)
            continue;
        m_names.emplace(*code, name);
        // ICU writes 刚果（金） where the data writes 刚果金.
        std::string dataName;
        displayName.findAndReplace(u"（", u"").findAndReplace(u"）", u"").toUTF8String(dataName);
        m_chinese.Add(std::move(dataName), *code);
    }
}

void CountryCodes::CodesByName::Add(std::string name, std::string_view code)
{
    m_exact.emplace(name, code);
    m_sorted.emplace(std::move(name), code);
}

std::string_view CountryCodes::CodesByName::CodeOf(std::string_view name) const
{
    constexpr std::string_view Unknown = "XX";
    if (name.empty())
        return Unknown;
    if (const auto exact = m_exact.find(name); exact != m_exact.end())
        return exact->second;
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
