#include "offlinedata.h"

#include "bodytext.h"
#include "datafile.h"
#include "locationanswers.h"
#include "locationdata.h"
#include "placenames.h"
#include "subdivisionnames.h"

namespace lookups {

struct OfflineData::Loaded
{
    Loaded(std::shared_ptr<const service::LocationSource> source, service::PlaceNames placeNames,
           std::size_t answerRoom)
        : names(std::move(placeNames)), answers(std::move(source), names, answerRoom)
    {
    }

    const service::PlaceNames names;
    const service::LocationAnswers answers;
};

OfflineData::OfflineData(std::unique_ptr<Loaded> loaded) : m_loaded(std::move(loaded)) {}

OfflineData::~OfflineData() = default;

quellory::Result<std::unique_ptr<const OfflineData>> OfflineData::Load(const std::filesystem::path &file,
                                                                       Lookups lookups)
{
    const bool one = lookups == Lookups::One;
    service::LoadedSource source = service::LoadLocationSource(
        file, service::DefaultMaxDataBytes, one ? service::LoadFor::OneLookup : service::LoadFor::ManyLookups);
    if (!source)
        return std::move(source).TakeFailure();
    // As the service does, subdivisions keep the data's own names where iso-codes cannot be read.
    auto subdivisions = service::SubdivisionNames::Load(service::IsoSubdivisionsFile, service::IsoSubdivisionsChinese);
    auto data = std::make_unique<Loaded>(
        std::move(source).Value(),
        service::PlaceNames(subdivisions ? std::move(subdivisions).Value() : service::SubdivisionNames{}),
        one ? 0 : service::LocationAnswers::DefaultRoomBytes);
    return std::unique_ptr<const OfflineData>(new OfflineData(std::move(data)));
}

std::variant<NoData, NoText, ShownFacts> OfflineData::LookUp(std::u16string_view address) const
{
    const std::string text(address.begin(), address.end());
    const std::optional<service::IpAddress> parsed = service::ParseIpAddress(text);
    if (!parsed)
        return NoData{};
    const std::string json = m_loaded->answers.Answer(*parsed);
    return ReadShownFacts(DecodeBodyText("application/json", json));
}

} // namespace lookups
