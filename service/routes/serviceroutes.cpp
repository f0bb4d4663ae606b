#include "serviceroutes.h"

#include "clientaddress.h"
#include "datafields.h"
#include "ipaddress.h"
#include "locationjson.h"
#include "metricsroute.h"
#include "productfacts.h"
#include "requesttarget.h"
#include "routepaths.h"
#include "sitepages.h"

#include <algorithm>
#include <cctype>

namespace service {

namespace {

constexpr std::string_view JsonType = "application/json;charset=UTF-8";
constexpr std::string_view HtmlType = "text/html;charset=UTF-8";
constexpr std::string_view PlainType = "text/plain";

ServiceResponse Ok(std::string_view contentType, std::string body) { return {200, contentType, std::move(body)}; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::vector<std::string_view> HeaderValues(const ServiceRequest &request, std::string_view name)
{
    std::vector<std::string_view> values;
    for (const auto &[fieldName, value] : request.headers) {
        if (SameNameIgnoringCase(fieldName, name))
            values.push_back(value);
    }
    return values;
}

// A request sent on this host by its operator: from loopback, and through no proxy, since a proxy on
// this host brings the public's requests from loopback too, and names them in one of these fields.
bool FromThisHostsOperator(const ServiceRequest &request)
{
    if (!IsLoopback(request.peer))
        return false;
    return std::ranges::none_of(request.headers, [](const auto &field) {
        return SameNameIgnoringCase(field.first, "X-Forwarded-For") || SameNameIgnoringCase(field.first, "Forwarded") ||
               SameNameIgnoringCase(field.first, "X-Real-IP") || SameNameIgnoringCase(field.first, "Via");
    });
}

// The pages' credit, with the licences recorded beside the data in use, each once, in the files' order.
DataCredit CreditWithLicences(DataCredit credit, const DataFacts &data)
{
    const auto add = [&credit](const DataFacts &file) {
        if (file.licence && std::ranges::find(credit.licences, *file.licence) == credit.licences.end())
            credit.licences.push_back(*file.licence);
    };
    add(data);
    for (const DataFacts &layer : data.layers)
        add(layer);
    return credit;
}

} // namespace

ServiceRoutes::ServiceRoutes(const ReloadableDatabase &database, const PlaceNames &placeNames, RouteSettings settings)
    : m_database(database), m_placeNames(placeNames), m_settings(std::move(settings)), m_limiter(m_settings.rateLimit),
      m_answers(AnswersOf(database.Snapshot())),
      m_swaps(database.WhenSwapped(
          [this](const std::shared_ptr<const LocationSource> &source) { m_answers.store(AnswersOf(source)); }))
{
}

ServiceResponse ServiceRoutes::Respond(const ServiceRequest &request) const
{
    const RequestTarget target = SplitTarget(request.target);
    const Route route = RouteOfPath(target.path);
    // HEAD answers as GET would; the server leaves the body out.
    const bool readsLikeGet = request.method == "GET" || request.method == "HEAD";
    // Health probes and scrapes come from a few addresses, often: they must never be refused.
    const bool isHealthProbe = route == Route::Health;
    // The metrics tell the data file, the version and live counts: the public gets a 404, as for any
    // path it does not know.
    const bool isScrape =
        m_settings.metrics && route == Route::Metrics && readsLikeGet && FromThisHostsOperator(request);
    if (m_settings.rateLimit.perSecond > 0 && !isHealthProbe && !isScrape) {
        // The connection's key is its client's, unless a trusted proxy brings many clients over it.
        std::string madeClient;
        const std::string_view client = request.connectionClient.empty()
                                            ? std::string_view(madeClient = RateLimitKey(Client(request)))
                                            : request.connectionClient;
        if (!m_limiter.Allow(client, request.arrival)) {
            if (m_settings.refusals)
                m_settings.refusals->Note(Incident::RateLimited, client, request.arrival);
            const unsigned retryAfter = m_limiter.SecondsUntilToken(client, request.arrival);
            if (readsLikeGet && route == Route::Location)
                return {429, JsonType, OverRateLimitJson(), retryAfter, m_limiter.Policy()};
            return {429, {}, {}, retryAfter, m_limiter.Policy()};
        }
    }
    if (!readsLikeGet)
        return {};
    switch (route) {
    case Route::Location:
        return Location(target.query);
    case Route::Echo:
        return Ok(PlainType, Client(request));
    case Route::UpdatePage:
        return Ok(HtmlType,
                  UpdatePageHtml(QueryValue(target.query, quellory::UpdateVersionField), m_settings.packageUrl,
                                 CreditWithLicences(m_settings.dataCredit, m_database.Facts())));
    case Route::MobilePage:
        return Ok(HtmlType,
                  MobilePageHtml(m_settings.packageUrl, CreditWithLicences(m_settings.dataCredit, m_database.Facts())));
    case Route::Health:
        return Health();
    case Route::Metrics:
        return isScrape ? MetricsResponse(request, *m_settings.metrics) : ServiceResponse{};
    case Route::Other:
    case Route::Unread:
        break;
    }
    return {};
}

ServiceResponse ServiceRoutes::Health() const
{
    // A stopping instance tells the load balancer to send no more.
    if (m_settings.stopping && *m_settings.stopping)
        return {503, PlainType, "stopping"};
    // Probes read the first line; people, the data in use and its age on the second.
    return Ok(PlainType, "ok\n" + TextFields(DataAgeFields(m_database.Facts())).substr(1) + '\n');
}

ServiceResponse ServiceRoutes::Location(std::string_view query) const
{
    const std::optional<std::string> addressText = QueryValue(query, "ip");
    const std::shared_ptr<const LocationAnswers> answers = m_answers.load();
    const std::optional<IpAddress> address = addressText ? ParseIpAddress(*addressText) : std::nullopt;
    if (!address || (address->family == IpAddress::Family::V6 && !answers->Source().HoldsIpv6()))
        return Ok(JsonType, InvalidAddressJson());
    // Only a parsed address is written, so that no request can forge a line.
    if (m_settings.queryLog)
        m_settings.queryLog->Write(LogLevel::Info, "looked up", {{"address", FormatIpAddress(*address)}});
    // The answers keep the record's names alive while the answer is written.
    return Ok(JsonType, answers->Answer(*address));
}

std::shared_ptr<const LocationAnswers> ServiceRoutes::AnswersOf(std::shared_ptr<const LocationSource> source) const
{
    return std::make_shared<const LocationAnswers>(std::move(source), m_placeNames, m_settings.answerArenaBytes);
}

std::string ServiceRoutes::Client(const ServiceRequest &request) const
{
    const std::vector<std::string_view> forwardedFor = HeaderValues(request, "X-Forwarded-For");
    return ClientAddress(request.peer, forwardedFor, m_settings.trustedProxies);
}

} // namespace service
