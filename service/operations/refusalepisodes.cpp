/*
 * Counts refusals by kind and client, and writes one warning for each episode. Note adds to an
 * open episode or starts one; ending is left to WriteEnded, which has to be called regularly, and
 * to WriteAll. The three share the map under one mutex, which stays locked while lines go to the
 * log.
 */
#include "refusalepisodes.h"

#include <cmath>

namespace service {

namespace {

struct RefusalText
{
    std::string_view message;
    std::string_view reason;
};

RefusalText TextOf(Refusal refusal)
{
    switch (refusal) {
    case Refusal::RateLimited:
        return {"client over its rate limit", "rate_limit"};
    case Refusal::HeadTooLarge:
        return {"request heads too large", "head_bytes"};
    case Refusal::HeadTimedOut:
        return {"request heads timed out", "head_timeout"};
    case Refusal::ConnectionShare:
        return {"connections over the client's share closed", "connections_per_client"};
    case Refusal::ConnectionCap:
        return {"connections past the cap closed", "connections"};
    }
    return {"refused", "unknown"};
}

} // namespace

RefusalEpisodes::RefusalEpisodes(Log &log) : m_log(log) {}

void RefusalEpisodes::Note(Refusal refusal, std::string_view client, Clock::time_point now)
{
    const std::lock_guard lock(m_mutex);
    Key key{refusal, std::string(client.empty() ? "trusted-proxy" : client)};
    auto episode = m_open.find(key);
    if (episode == m_open.end()) {
        // A new key past the bound shares an entry with others of its kind, so the map stops at
        // 10,000 entries and at most 5 more, one for each kind.
        if (m_open.size() >= MostOpenEpisodes)
            key.second = "others";
        episode = m_open.try_emplace(std::move(key), Episode{now, now, 0}).first;
    }
    episode->second.last = now;
    ++episode->second.count;
}

void RefusalEpisodes::WriteEnded(Clock::time_point now)
{
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_open, [this, now](const auto &entry) {
        const Episode &episode = entry.second;
        // Either condition is enough: refusals at 0 s and 3 s end at 13 s, a steady stream at 60
        // s.
        const bool ended = now - episode.last >= QuietGap || now - episode.first >= LongestEpisode;
        if (ended)
            WriteLine(entry.first, episode);
        return ended;
    });
}

void RefusalEpisodes::WriteAll()
{
    const std::lock_guard lock(m_mutex);
    for (const auto &[key, episode] : m_open)
        WriteLine(key, episode);
    m_open.clear();
}

void RefusalEpisodes::WriteLine(const Key &key, const Episode &episode)
{
    const RefusalText text = TextOf(key.first);
    // Measured from the first refusal to the last, not to the time of writing, so a single refusal
    // gives 0.
    const double seconds = std::chrono::duration<double>(episode.last - episode.first).count();
    m_log.Write(LogLevel::Warning, text.message,
                {{"limit", std::string(text.reason)},
                 {"client", key.second},
                 {"count", episode.count},
                 {"seconds", std::round(seconds * 1000) / 1000}});
}

} // namespace service
