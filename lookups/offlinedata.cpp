#include "offlinedata.h"

#include "answerheadcache.h"
#include "anyformat.h"
#include "datafacts.h"
#include "datafileset.h"
#include "lookuplines.h"
#include "openeddatafile.h"
#include "placenames.h"
#include "subdivisionnames.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>

namespace lookups {

namespace {

// Names as the service's answer gives them, which is UTF-8 read as UTF-16: a byte sequence that is
// not UTF-8 becomes U+FFFD, as in a reading of the whole answer.
std::u16string Utf16(std::string_view text)
{
    std::u16string converted(text.size(), u'\0'); // never more units than bytes
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(converted.data(), int32_t(converted.size()), &length, text.data(), int32_t(text.size()),
                         0xFFFD, nullptr, &status);
    converted.resize(U_SUCCESS(status) ? std::size_t(length) : 0);
    return converted;
}

std::string Utf8(std::u16string_view text)
{
    std::string converted(text.size() * 3, '\0'); // at most three bytes a unit
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(converted.data(), int32_t(converted.size()), &length, text.data(), int32_t(text.size()), 0xFFFD,
                       nullptr, &status);
    converted.resize(U_SUCCESS(status) ? std::size_t(length) : 0);
    return converted;
}

} // namespace

struct OfflineData::Loaded
{
    // The names stay at one place for as long as the data: layered data reads them at each lookup.
    Loaded(std::unique_ptr<const service::PlaceNames> placeNames, std::shared_ptr<const service::LocationSource> data,
           service::DataFacts dataFacts)
        : names(std::move(placeNames)), source(std::move(data)), facts(std::move(dataFacts))
    {
    }

    // The address parsed, where it is one that the data answers.
    quellory::Result<service::IpAddress> Answered(std::string_view address) const
    {
        const std::optional<service::IpAddress> parsed = service::ParseIpAddress(address);
        if (!parsed)
            return quellory::Failure{"not an IPv4 or IPv6 address"};
        if (parsed->family == service::IpAddress::Family::V6 && !source->HoldsIpv6())
            return quellory::Failure{"the data holds no IPv6 addresses"};
        return *parsed;
    }

    // The facts of the service's answer about address, which record holds, or no record.
    ShownFacts FactsOf(const std::optional<service::SourceRecord> &record, const service::IpAddress &address) const
    {
        const service::NamedLocation location =
            record ? names->Name(*record) : service::NamedLocation{.countryCode = "XX"};
        using quellory::LocationMemberPosition;
        std::array<std::u16string, quellory::LocationMembers.size()> values;
        values[LocationMemberPosition("country")] = Utf16(location.country);
        values[LocationMemberPosition("country_id")] = Utf16(location.countryCode);
        values[LocationMemberPosition("area")] = Utf16(location.area);
        values[LocationMemberPosition("region")] = Utf16(location.region);
        values[LocationMemberPosition("city")] = Utf16(location.city);
        values[LocationMemberPosition("isp")] = Utf16(location.isp);
        values[LocationMemberPosition("ip")] = Utf16(service::FormatIpAddress(address));
        std::array<std::u16string_view, quellory::LocationMembers.size()> shown;
        std::ranges::copy(values, shown.begin());
        return ShownFactsOfValues(shown);
    }

    const std::unique_ptr<const service::PlaceNames> names;
    const std::shared_ptr<const service::LocationSource> source;
    const service::DataFacts facts;
};

namespace {

std::string UtcTime(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[sizeof "2026-12-31 23:59:59 UTC"];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

} // namespace

OfflineData::OfflineData(std::unique_ptr<Loaded> loaded) : m_loaded(std::move(loaded)) {}

OfflineData::~OfflineData() = default;

quellory::Result<std::unique_ptr<const OfflineData>>
OfflineData::Load(const std::filesystem::path &file, const std::optional<std::filesystem::path> &countryFile,
                  Lookups lookups)
{
    auto names = std::make_unique<const service::PlaceNames>(
        [](std::string_view country) {
            // As the service does, subdivisions keep the data's own names where iso-codes cannot be read.
            auto subdivisions =
                service::SubdivisionNames::Load(service::IsoSubdivisionsFile, service::IsoSubdivisionsChinese, country);
            return subdivisions ? std::move(subdivisions).Value() : service::SubdivisionNames{};
        },
        lookups == Lookups::One ? service::PlaceNames::SubdivisionsRead::ByCountry
                                : service::PlaceNames::SubdivisionsRead::Whole);
    // Layered data compares countries by the codes registries file them under, as the service's does.
    const service::PlaceNames *placeNames = names.get();
    service::DataFiles files(file);
    files.country = countryFile;
    auto loaded = service::LoadDataFiles(
        files, service::DefaultMaxDataBytes,
        [placeNames](const service::SourceRecord &record) { return placeNames->RegistryCode(record); },
        lookups == Lookups::One ? service::LoadFor::OneLookup : service::LoadFor::List);
    if (!loaded)
        return std::move(loaded).TakeFailure();
    auto data = std::make_unique<Loaded>(std::move(names), std::move(loaded->source), std::move(loaded->facts));
    return std::unique_ptr<const OfflineData>(new OfflineData(std::move(data)));
}

quellory::Result<ShownFacts> OfflineData::LookUp(std::u16string_view address) const
{
    // Only ASCII can be an address: a unit is narrowed only once it is known to be one.
    if (!std::ranges::all_of(address, [](char16_t c) { return c < 0x80; }))
        return quellory::Failure{"not an IPv4 or IPv6 address"};
    auto answered = m_loaded->Answered(std::string(address.begin(), address.end()));
    if (!answered)
        return std::move(answered).TakeFailure();
    ShownFacts facts = m_loaded->FactsOf(m_loaded->source->Find(*answered), *answered);
    if (!NamesAPlace(facts))
        return quellory::Failure{std::string(NoPlace)};
    return facts;
}

std::string OfflineData::Description() const
{
    const service::DataFacts &facts = m_loaded->facts;
    const std::string built = !facts.builtAt            ? "unknown"
                              : facts.builtAtIsFileTime ? UtcTime(*facts.builtAt) + " (the file's time)"
                                                        : UtcTime(*facts.builtAt);
    return "format: " + facts.format + "\nbuilt: " + built + "\nranges: " + std::to_string(facts.ranges) + "\n";
}

struct OfflineData::ListLines::Kept
{
    // Arena for what follows the addresses of ip2region's 13,804 records, and a country file's.
    static constexpr std::size_t ArenaBytes = std::size_t{1536} * 1024;

    explicit Kept(bool json) : opening(Utf8(ListedLineOpening(json))) {}

    const std::string opening;
    service::AnswerHeadCache afterAddress{ArenaBytes};
};

OfflineData::ListLines::ListLines(const OfflineData &data, bool json)
    : m_data(data), m_json(json), m_kept(std::make_unique<Kept>(json))
{
}

OfflineData::ListLines::~ListLines() = default;

bool OfflineData::ListLines::Append(std::string_view address, std::string &lines) const
{
    const Loaded &loaded = *m_data.m_loaded;
    const auto answered = loaded.Answered(address);
    if (!answered)
        return false;
    std::string made;
    std::string_view after;
    // A record met before is known by its key alone, with no need to read it again.
    const std::optional<std::uint64_t> key = loaded.source->KeyOf(*answered);
    if (const auto kept = key ? m_kept->afterAddress.Find(*key) : std::nullopt) {
        after = *kept;
    } else {
        const std::optional<service::SourceRecord> record = loaded.source->Find(*answered);
        // Nothing follows an address whose facts name no place: its line is a failure's.
        const ShownFacts facts = loaded.FactsOf(record, *answered);
        made = NamesAPlace(facts) ? Utf8(FactsAfterAddress(facts, m_json)) : std::string();
        after = record && record->key ? m_kept->afterAddress.Keep(*record->key, made) : made;
    }
    if (after.empty())
        return false;
    lines += m_kept->opening;
    // Dotted IPv4 is read only in its usual text; IPv6 has several.
    if (answered->family == service::IpAddress::Family::V4)
        lines += address;
    else
        lines += service::FormatIpAddress(*answered);
    lines += after;
    lines += '\n';
    return true;
}

} // namespace lookups
