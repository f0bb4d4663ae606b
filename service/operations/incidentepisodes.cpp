/*
 * Gathers incidents into episodes keyed by kind and client, and writes one log line for each
 * episode. Note opens or extends an episode but never ends one: WriteEnded has to be called
 * regularly for that, and WriteAll writes what is left and empties the map. One mutex guards the
 * map in all three. It is held while the log takes its own, so nothing the log calls may come back
 * here.
 */
#include "incidentepisodes.h"

#include "enumtable.h"
#include "serverlimits.h"

#include <array>
#include <cmath>
#include <optional>

namespace service {

namespace {

// A row with a limit is a refusal and one without is a failure; Note and WriteLine both decide by
// this.
struct IncidentText
{
    Incident incident;
    LogLevel level;
    std::string_view message;
    std::optional<Limit> limit; // for a refusal, the limit that its option sets
};

constexpr std::array<IncidentText, IncidentCount> IncidentTexts = {{
    {Incident::RateLimited, LogLevel::Warning, "client over its rate limit", Limit::RateLimit},
    {Incident::HeadTooLarge, LogLevel::Warning, "request heads too large", Limit::MaxHeadBytes},
    {Incident::HeadTimedOut, LogLevel::Warning, "request heads timed out", Limit::HeadTimeout},
    {Incident::ConnectionShare, LogLevel::Warning, "connections over the client's share closed",
     Limit::MaxConnectionsPerClient},
    {Incident::ConnectionCap, LogLevel::Warning, "connections past the cap closed", Limit::MaxConnections},
    {Incident::AcceptFailed, LogLevel::Error, "accepting connections failed: accepting paused, then tried again", {}},
    // A client that resets or goes away is the usual cause: no fault of the service's.
    {Incident::ReadFailed, LogLevel::Warning, "reading requests failed: the connections were closed", {}},
    {Incident::WriteFailed, LogLevel::Warning, "writing answers failed: the connections were closed", {}},
    {Incident::WorkFailed,
     LogLevel::Error,
     "a connection's work failed: the connections were closed, serving goes on",
     {}},
}};
static_assert(quellory::RowsInEnumOrder(IncidentTexts, &IncidentText::incident),
              "a row for every incident, in the enum's order");

// The cast serves as an index only because the assertion above keeps the rows in the enum's order.
const IncidentText &TextOf(Incident incident) { return IncidentTexts[std::size_t(incident)]; }

} // namespace

IncidentEpisodes::IncidentEpisodes(Log &log) : m_log(log) {}

void IncidentEpisodes::Note(Incident incident, std::string_view client, Clock::time_point now, std::string_view reason)
{
    const std::lock_guard lock(m_mutex);
    const bool refusal = TextOf(incident).limit.has_value();
    // An empty client gets a name for a refusal only; for a failure it stays empty, and WriteLine
    // then leaves the client field out.
    Key key{incident, std::string(client.empty() && refusal ? "trusted-proxy" : client)};
    auto episode = m_open.find(key);
    if (episode == m_open.end()) {
        // At the bound a new key joins one shared episode of its kind, so the map holds at most
        // 10,000 entries plus one "others" for each of the 9 kinds.
        if (m_open.size() >= MostOpenEpisodes)
            key.second = "others";
        episode = m_open.try_emplace(std::move(key), Episode{now, now, 0, {}}).first;
    }
    episode->second.last = now;
    ++episode->second.count;
    if (!reason.empty())
        episode->second.reason = reason.substr(0, LongestReason);
}

void IncidentEpisodes::WriteEnded(Clock::time_point now)
{
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_open, [this, now](const auto &entry) {
        const Episode &episode = entry.second;
        // Incidents at 0 s and 5 s make an episode that ends at 15 s; with one every second it
        // ends at 60 s, though the client is not quiet.
        const bool ended = now - episode.last >= QuietGap || now - episode.first >= LongestEpisode;
        if (ended)
            WriteLine(entry.first, episode);
        return ended;
    });
}

void IncidentEpisodes::WriteAll()
{
    const std::lock_guard lock(m_mutex);
    for (const auto &[key, episode] : m_open)
        WriteLine(key, episode);
    m_open.clear();
}

void IncidentEpisodes::WriteLine(const Key &key, const Episode &episode)
{
    const IncidentText &text = TextOf(key.first);
    const double seconds = std::chrono::duration<double>(episode.last - episode.first).count();
    std::vector<LogField> fields;
    if (text.limit)
        fields.push_back({"option", LimitOption(*text.limit)});
    if (!key.second.empty())
        fields.push_back({"client", key.second});
    fields.push_back({"count", episode.count});
    // Rounded to milliseconds, so 1.23456 is written as 1.235; an episode of a single incident
    // gives 0.
    fields.push_back({"seconds", std::round(seconds * 1000) / 1000});
    if (!episode.reason.empty())
        fields.push_back({"reason", episode.reason});
    m_log.Write(text.level, text.message, fields);
}

} // namespace service
