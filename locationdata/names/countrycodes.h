#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace service {

// ISO 3166 alpha-2 codes and the names that ICU displays for the regions, in Chinese and in English,
// taken from ICU once, so that no table of names has to be kept by hand.
class CountryCodes
{
public:
    CountryCodes();

    // The code of a country named in Chinese: the region of that name, else the only region whose
    // name begins with it (the data says 孟加拉 where ICU says 孟加拉国); "XX" when none or several.
    std::string_view CodeOf(std::string_view chineseName) const { return m_chinese.CodeOf(chineseName); }
    // The same for a country named in English ("Hong Kong", where ICU says "Hong Kong SAR China"). The
    // English names are read when first asked for: most data names its countries otherwise.
    std::string_view CodeOfEnglish(std::string_view englishName) const;

    // ICU's Chinese name of the region with code ("US" → 美国); empty when ICU has none.
    std::string_view NameOf(std::string_view code) const;

private:
    // Codes by the names of one language.
    class CodesByName
    {
    public:
        void Add(std::string name, std::string_view code);
        std::string_view CodeOf(std::string_view name) const;

    private:
        // Looked up by a name's view, without making a string of it.
        struct NameHash
        {
            using is_transparent = void;
            std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
        };

        // Every answer asks for the code of a name that is almost always whole: found at once here,
        // and only then among the names that begin with it.
        std::unordered_map<std::string, std::string, NameHash, std::equal_to<>> m_exact;
        std::map<std::string, std::string, std::less<>> m_sorted;
    };

    CodesByName m_chinese;
    mutable std::once_flag m_englishRead;
    mutable CodesByName m_english;
    std::map<std::string, std::string, std::less<>> m_names;
};

} // namespace service
