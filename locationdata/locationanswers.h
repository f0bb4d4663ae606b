#pragma once

#include "answerheadcache.h"
#include "ipaddress.h"
#include "locationsource.h"
#include "placenames.h"

#include <cstddef>
#include <memory>
#include <string>

namespace service {

// The answers about addresses of one source, its places named by names: byte for byte what
// LocationJsonOf gives, but with each record's names and JSON made once. All of an answer before the
// address's value is its record's, so it is kept by the record's key, on first use, and completed
// with each address. Threads may answer at once.
class LocationAnswers
{
public:
    // The arena for the records' answers, unless told otherwise: enough for the records that answer
    // nearly every address of ip2region (docs/performance.md). A record past the arena is answered as
    // LocationJsonOf does.
    static constexpr std::size_t DefaultArenaBytes = std::size_t{1536} * 1024;

    // names must outlive the answers.
    LocationAnswers(std::shared_ptr<const LocationSource> source, const PlaceNames &names,
                    std::size_t arenaBytes = DefaultArenaBytes);

    std::string Answer(const IpAddress &address) const;

    const LocationSource &Source() const { return *m_source; }

private:
    const std::shared_ptr<const LocationSource> m_source;
    const PlaceNames &m_names;
    // The answer for an address the data does not hold.
    const std::string m_noRecordHead;
    mutable AnswerHeadCache m_heads;
};

} // namespace service
