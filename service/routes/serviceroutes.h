#pragma once

#include "incidentepisodes.h"
#include "locationanswers.h"
#include "log.h"
#include "placenames.h"
#include "ratelimiter.h"
#include "reloadabledatabase.h"
#include "servicemetrics.h"
#include "servicerequest.h"
#include "sitepages.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace service {

struct RouteSettings
{
    std::vector<std::uint32_t> trustedProxies;   // peers whose X-Forwarded-For is believed
    std::string packageUrl;                      // where the pages link the desktop package
    RateLimit rateLimit;                         // for each client, keyed by the address the echo answers
    Log *queryLog = nullptr;                     // gets a line for each address looked up, when set
    IncidentEpisodes *refusals = nullptr;        // told of each request over its client's rate, when set
    const std::atomic<bool> *stopping = nullptr; // when set and true, health probes are answered 503
    const ServiceMetrics *metrics = nullptr;     // served at /metrics to this host's operator, when set
    DataCredit dataCredit{};                     // whom the pages credit for the data
    // The arena for the answers made once per record of the data in use (LocationAnswers); 0 makes
    // every answer whole.
    std::size_t answerArenaBytes = LocationAnswers::DefaultArenaBytes;
};

// Every page and answer of the service; reads no file, and keeps no trace of a request beyond the
// rate limit's count, the refusals and the query log it is given.
class ServiceRoutes
{
public:
    ServiceRoutes(const ReloadableDatabase &database, const PlaceNames &placeNames, RouteSettings settings);
    ServiceRoutes(const ServiceRoutes &) = delete;
    ServiceRoutes &operator=(const ServiceRoutes &) = delete;

    ServiceResponse Respond(const ServiceRequest &request) const;

private:
    ServiceResponse Location(std::string_view query) const;
    ServiceResponse Health() const;
    std::string Client(const ServiceRequest &request) const;
    std::shared_ptr<const LocationAnswers> AnswersOf(std::shared_ptr<const LocationSource> source) const;

    const ReloadableDatabase &m_database;
    const PlaceNames &m_placeNames;
    RouteSettings m_settings;
    // Shared by every request, and safe to be.
    mutable RateLimiter m_limiter;
    // Made for the data in use as it is swapped in, so that the data before goes at once, unless a
    // request under way still holds it; requests only take them.
    std::atomic<std::shared_ptr<const LocationAnswers>> m_answers;
    const ReloadableDatabase::Subscription m_swaps;
};

} // namespace service
