/*
 * Joins two files into a table of Chinese subdivision names: a JSON list gives each code with its
 * English name, and a gettext catalog, searched by that English name, gives the translation. Load
 * fills two maps in one pass, and ChineseName asks the one by code first, then the one by name.
 * The maps own their strings, so lookups need neither file.
 */
#include "subdivisionnames.h"

#include "asciicase.h"
#include "messagecatalog.h"
#include "openeddatafile.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>

namespace service {

namespace {

// The files are the system's, a few hundred kilobytes: a larger one is not iso-codes'.
constexpr std::size_t LargestFile = 16 << 20;

// The bytes of file, mapped as they lie: a package's file is replaced whole, never changed in place.
// Or one line that says why they cannot be had.
quellory::Result<FileBytes> MapSmallFile(const std::filesystem::path &file)
{
    return OpenThenLoad(file, LargestFile,
                        [](const OpenedDataFile &opened) { return FileBytes::Of(opened, FileBytes::Kept::Mapped); });
}

// Load and ChineseName must both build their keys here, or names stop matching. Only the name is
// lowered: the country's case counts, so "us" does not find what "US" stored.
std::string NameKey(std::string_view countryCode, std::string_view name)
{
    std::string key(countryCode);
    key += '|';
    key += quellory::AsciiLowered(name);
    return key;
}

} // namespace

quellory::Result<SubdivisionNames> SubdivisionNames::Load(const std::filesystem::path &subdivisions,
                                                          const std::filesystem::path &translations,
                                                          std::string_view countryCode)
{
    quellory::Result<FileBytes> json = MapSmallFile(subdivisions);
    if (!json)
        return std::move(json).TakeFailure();
    quellory::Result<FileBytes> catalogBytes = MapSmallFile(translations);
    if (!catalogBytes)
        return std::move(catalogBytes).TakeFailure();
    auto catalog = ReadMessageCatalog(catalogBytes->View());
    if (!catalog)
        return FileFailure(translations, catalog.Why());
    const auto &chinese = *catalog;

    rapidjson::Document document;
    // The iterative parser keeps deep nesting off the call stack; the size is passed so that no
    // terminating null is needed.
    document.Parse<rapidjson::kParseIterativeFlag>(json->View().data(), json->View().size());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("3166-2") ||
        !document["3166-2"].IsArray())
        return FileFailure(subdivisions, "not a list of ISO 3166-2 subdivisions");

    SubdivisionNames names;
    for (const rapidjson::Value &entry : document["3166-2"].GetArray()) {
        if (!entry.IsObject() || !entry.HasMember("code") || !entry.HasMember("name") || !entry["code"].IsString() ||
            !entry["name"].IsString())
            continue;
        const std::string_view code(entry["code"].GetString(), entry["code"].GetStringLength());
        const std::size_t dash = code.find('-');
        // For "US-CA" the dash is at 2, so "US" is compared; an empty countryCode lets every
        // country through.
        if (dash == std::string_view::npos || (!countryCode.empty() && code.substr(0, dash) != countryCode))
            continue;
        const std::string_view name(entry["name"].GetString(), entry["name"].GetStringLength());
        const auto translated = chinese.find(name);
        // Untranslated entries enter neither map, so Size() does not count them.
        if (translated == chinese.end())
            continue;
        names.m_byCode.emplace(code, translated->second);
        // emplace keeps the first entry when two subdivisions of a country share a name.
        names.m_byName.emplace(NameKey(code.substr(0, dash), name), translated->second);
    }
    return names;
}

// The view given back points into the maps, so it must not outlive this object. An unknown code is
// no failure: the search goes on by name.
std::string_view SubdivisionNames::ChineseName(std::string_view countryCode, std::string_view code,
                                               std::string_view englishName) const
{
    if (countryCode.empty())
        return {};
    if (!code.empty()) {
        const auto found = m_byCode.find(std::string(countryCode) + '-' + std::string(code));
        if (found != m_byCode.end())
            return found->second;
    }
    if (englishName.empty())
        return {};
    const auto found = m_byName.find(NameKey(countryCode, englishName));
    return found == m_byName.end() ? std::string_view{} : std::string_view(found->second);
}

} // namespace service
