#include "offlinedata.h"

#include "bodytext.h"
#include "datafacts.h"
#include "datafile.h"
#include "datafiles.h"
#include "locationanswers.h"
#include "locationdata.h"
#include "placenames.h"
#include "subdivisionnames.h"

#include <chrono>
#include <ctime>

namespace lookups {

struct OfflineData::Loaded
{
    // The names stay at one place for as long as the data: layered data reads them at each lookup.
    Loaded(std::unique_ptr<const service::PlaceNames> placeNames, std::shared_ptr<const service::LocationSource> source,
           service::DataFacts dataFacts, std::size_t answerRoom)
        : names(std::move(placeNames)), answers(std::move(source), *names, answerRoom), facts(std::move(dataFacts))
    {
    }

    const std::unique_ptr<const service::PlaceNames> names;
    const service::LocationAnswers answers;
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
    const bool one = lookups == Lookups::One;
    // As the service does, subdivisions keep the data's own names where iso-codes cannot be read.
    auto subdivisions = service::SubdivisionNames::Load(service::IsoSubdivisionsFile, service::IsoSubdivisionsChinese);
    auto names = std::make_unique<const service::PlaceNames>(subdivisions ? std::move(subdivisions).Value()
                                                                          : service::SubdivisionNames{});
    // Layered data compares countries by the codes registries file them under, as the service's does.
    const service::PlaceNames *placeNames = names.get();
    service::DataFiles files(file);
    files.country = countryFile;
    auto loaded = service::LoadDataFiles(
        files, service::DefaultMaxDataBytes,
        [placeNames](const service::SourceRecord &record) { return placeNames->RegistryCode(record); },
        one ? service::LoadFor::OneLookup : service::LoadFor::ManyLookups);
    if (!loaded)
        return std::move(loaded).TakeFailure();
    auto data = std::make_unique<Loaded>(std::move(names), std::move(loaded->source), std::move(loaded->facts),
                                         one ? 0 : service::LocationAnswers::DefaultRoomBytes);
    return std::unique_ptr<const OfflineData>(new OfflineData(std::move(data)));
}

quellory::Result<ShownFacts> OfflineData::LookUp(std::u16string_view address) const
{
    const std::string text(address.begin(), address.end());
    const std::optional<service::IpAddress> parsed = service::ParseIpAddress(text);
    if (!parsed)
        return quellory::Failure{"not an IPv4 or IPv6 address"};
    if (parsed->family == service::IpAddress::Family::V6 && !m_loaded->answers.Source().HoldsIpv6())
        return quellory::Failure{"the data holds no IPv6 addresses"};
    const std::string json = m_loaded->answers.Answer(*parsed);
    auto facts = ReadShownFacts(DecodeBodyText("application/json", json));
    if (auto *shown = std::get_if<ShownFacts>(&facts))
        return std::move(*shown);
    return quellory::Failure{"the data's answer holds no location"};
}

std::string OfflineData::Description() const
{
    const service::DataFacts &facts = m_loaded->facts;
    const std::string built = !facts.builtAt            ? "unknown"
                              : facts.builtAtIsFileTime ? UtcTime(*facts.builtAt) + " (the file's time)"
                                                        : UtcTime(*facts.builtAt);
    return "format: " + facts.format + "\nbuilt: " + built + "\nranges: " + std::to_string(facts.ranges) + "\n";
}

} // namespace lookups
