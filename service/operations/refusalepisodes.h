#pragma once

#include "log.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace service {

// Why a client was turned away.
enum class Refusal {
    RateLimited,     // over its rate: answered 429
    HeadTooLarge,    // a request head over the limit: answered 431
    HeadTimedOut,    // a head, or a new connection's first, did not come whole in time
    ConnectionShare, // a connection more than its share: closed at once
    ConnectionCap,   // a connection past the total cap with none idle: closed at once
};

// Turns refusals into log lines, one for each episode of a client's refusals of one kind rather than
// one for each request, so that a client hammering the service cannot flood the log. An episode ends
// when the client has been quiet for a while, or has lasted long enough to be told about; its line
// says how many refusals it held. Any thread may call.
class RefusalEpisodes
{
public:
    using Clock = std::chrono::steady_clock;

    // Episodes apart by more than this are two.
    static constexpr std::chrono::seconds QuietGap{10};
    // A longer episode is written, and the next refusal begins another.
    static constexpr std::chrono::seconds LongestEpisode{60};
    // Clients beyond this many with an episode open at once share one, under the client "others",
    // so that clients from many addresses cannot grow the memory without bound.
    static constexpr std::size_t MostOpenEpisodes = 10'000;

    explicit RefusalEpisodes(Log &log);

    // client is the address (or the key) the refusal counted against; empty for a trusted proxy.
    void Note(Refusal refusal, std::string_view client, Clock::time_point now);

    // Writes the episodes that have ended by now; meant to be called every second or so.
    void WriteEnded(Clock::time_point now);
    // Writes every open episode, as at a stop.
    void WriteAll();

private:
    struct Episode
    {
        Clock::time_point first;
        Clock::time_point last;
        std::int64_t count = 0;
    };
    using Key = std::pair<Refusal, std::string>;

    void WriteLine(const Key &key, const Episode &episode);

    Log &m_log;
    std::mutex m_mutex;
    std::map<Key, Episode> m_open;
};

} // namespace service
