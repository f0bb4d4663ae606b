#include "subdivisionnames.h"

#include "asciicase.h"
#include "datafile.h"
#include "messagecatalog.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>

namespace service {

namespace {

// The files are the system's, a few hundred kilobytes: a larger one is not iso-codes'.
constexpr std::size_t LargestFile = 16 << 20;

// The bytes of file, or one line that says why they cannot be had.
quellory::Result<std::string> ReadSmallFile(const std::filesystem::path &file)
{
    return OpenThenLoad(file, LargestFile, &OpenedDataFile::ReadAll);
}

std::string NameKey(std::string_view countryCode, std::string_view name)
{
    std::string key(countryCode);
    key += '|';
    key += quellory::AsciiLowered(name);
    return key;
}

} // namespace

quellory::Result<SubdivisionNames> SubdivisionNames::Load(const std::filesystem::path &subdivisions,
                                                          const std::filesystem::path &translations)
{
    quellory::Result<std::string> json = ReadSmallFile(subdivisions);
    if (!json)
        return std::move(json).TakeFailure();
    quellory::Result<std::string> catalogBytes = ReadSmallFile(translations);
    if (!catalogBytes)
        return std::move(catalogBytes).TakeFailure();
    auto catalog = ReadMessageCatalog(*catalogBytes);
    if (!catalog)
        return FileFailure(translations, catalog.Why());
    const auto &chinese = *catalog;

    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(json->data(), json->size());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("3166-2") ||
        !document["3166-2"].IsArray())
        return FileFailure(subdivisions, "not a list of ISO 3166-2 subdivisions");

    SubdivisionNames names;
    for (const rapidjson::Value &entry : document["3166-2"].GetArray()) {
        if (!entry.IsObject() || !entry.HasMember("code") || !entry.HasMember("name") || !entry["code"].IsString() ||
            !entry["name"].IsString())
            continue;
        const std::string_view code(entry["code"].GetString(), entry["code"].GetStringLength());
        const std::string_view name(entry["name"].GetString(), entry["name"].GetStringLength());
        const auto translated = chinese.find(name);
        const std::size_t dash = code.find('-');
        if (translated == chinese.end() || dash == std::string_view::npos)
            continue;
        names.m_byCode.emplace(code, translated->second);
        names.m_byName.emplace(NameKey(code.substr(0, dash), name), translated->second);
    }
    return names;
}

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
