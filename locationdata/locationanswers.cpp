/*
 * Answers an address from its record, joining the JSON kept for the record's key to the address
 * text where it can and writing the whole answer anew otherwise.
 */
#include "locationanswers.h"

#include "locationjson.h"

namespace service {

LocationAnswers::LocationAnswers(std::shared_ptr<const LocationSource> source, const PlaceNames &names,
                                 std::size_t arenaBytes)
    : m_source(std::move(source)), m_names(names), m_noRecordHead(LocationJsonHead(std::nullopt)), m_heads(arenaBytes)
{
}

std::string LocationAnswers::Answer(const IpAddress &address) const
{
    const std::optional<SourceRecord> record = m_source->Find(address);
    const std::string addressText = FormatIpAddress(address);
    if (!record)
        return CompletedLocationJson(m_noRecordHead, addressText);
    if (record->key) {
        if (const std::optional<std::string_view> head = m_heads.Find(*record->key))
            return CompletedLocationJson(*head, addressText);
        // Find comes first, so heads kept earlier still serve after the cache fills; a new key
        // then falls through to the uncached answer below.
        if (!m_heads.Full())
            return CompletedLocationJson(m_heads.Keep(*record->key, LocationJsonHead(m_names.Name(*record))),
                                         addressText);
    }
    return LocationJson(m_names.Name(*record), addressText);
}

} // namespace service
