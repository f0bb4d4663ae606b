#include "incidentepisodes.h"

#include <cmath>

namespace service {

namespace {

struct IncidentText
{
    LogLevel level;
    std::string_view message;
    std::string_view option; // the option that sets the limit, for a refusal
};

IncidentText TextOf(Incident incident)
{
    switch (incident) {
    case Incident::RateLimited:
        return {LogLevel::Warning, "client over its rate limit", "--rate-limit"};
    case Incident::HeadTooLarge:
        return {LogLevel::Warning, "request heads too large", "--max-head-bytes"};
    case Incident::HeadTimedOut:
        return {LogLevel::Warning, "request heads timed out", "--head-timeout"};
    case Incident::ConnectionShare:
        return {LogLevel::Warning, "connections over the client's share closed", "--max-connections-per-client"};
    case Incident::ConnectionCap:
        return {LogLevel::Warning, "connections past the cap closed", "--max-connections"};
    case Incident::AcceptFailed:
        return {LogLevel::Error, "accepting connections failed: accepting paused, then tried again", {}};
    // A client that resets or goes away is the usual cause: no fault of the service's.
    case Incident::ReadFailed:
        return {LogLevel::Warning, "reading requests failed: the connections were closed", {}};
    case Incident::WriteFailed:
        return {LogLevel::Warning, "writing answers failed: the connections were closed", {}};
    case Incident::WorkFailed:
        return {LogLevel::Error, "a connection's work failed: the connections were closed, serving goes on", {}};
    }
    return {LogLevel::Error, "unknown incident", {}};
}

} // namespace

IncidentEpisodes::IncidentEpisodes(Log &log) : m_log(log) {}

void IncidentEpisodes::Note(Incident incident, std::string_view client, Clock::time_point now, std::string_view reason)
{
    const std::lock_guard lock(m_mutex);
    const bool refusal = !TextOf(incident).option.empty();
    Key key{incident, std::string(client.empty() && refusal ? "trusted-proxy" : client)};
    auto episode = m_open.find(key);
    if (episode == m_open.end()) {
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
    const IncidentText text = TextOf(key.first);
    const double seconds = std::chrono::duration<double>(episode.last - episode.first).count();
    std::vector<LogField> fields;
    if (!text.option.empty())
        fields.push_back({"option", std::string(text.option)});
    if (!key.second.empty())
        fields.push_back({"client", key.second});
    fields.push_back({"count", episode.count});
    fields.push_back({"seconds", std::round(seconds * 1000) / 1000});
    if (!episode.reason.empty())
        fields.push_back({"reason", episode.reason});
    m_log.Write(text.level, text.message, fields);
}

} // namespace service
