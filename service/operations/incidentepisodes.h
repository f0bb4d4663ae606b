#pragma once

#include "log.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace service {

// Why a client was turned away, or what failed on the server's side.
enum class Incident {
    // Refusals, each by a limit that an option sets.
    RateLimited,     // over its rate: answered 429
    HeadTooLarge,    // a request head over the limit: answered 431
    HeadTimedOut,    // a head, or a new connection's first, did not come whole in time
    ConnectionShare, // a connection more than its share: closed at once
    ConnectionCap,   // a connection past the total cap with none idle: closed at once
    // Failures.
    AcceptFailed, // taking a new connection failed: accepting paused
    ReadFailed,   // reading a request failed, other than by the client's closing or a time-out
    WriteFailed,  // writing an answer failed
    WorkFailed,   // a connection's work threw: that connection was closed
};
inline constexpr std::size_t IncidentCount = std::size_t(Incident::WorkFailed) + 1;

// Turns incidents into log lines, one for each episode of a client's incidents of one kind rather
// than one for each, so that a client hammering the service, or a failure that goes on, cannot
// flood the log. An episode ends when its incidents have stopped for a while, or it has lasted long
// enough to be told about; its line says how many it held, and for a refusal the option to change.
// Any thread may call.
class IncidentEpisodes
{
public:
    using Clock = std::chrono::steady_clock;

    // Episodes apart by more than this are two.
    static constexpr std::chrono::seconds QuietGap{10};
    // A longer episode is written, and the next incident begins another.
    static constexpr std::chrono::seconds LongestEpisode{60};
    // Clients beyond this many with an episode open at once share one, under the client "others",
    // so that clients from many addresses cannot grow the memory without bound.
    static constexpr std::size_t MostOpenEpisodes = 10'000;
    // The longest reason kept for a failure's line.
    static constexpr std::size_t LongestReason = 200;

    explicit IncidentEpisodes(Log &log);

    // client is the address (or the key) the incident counted against; empty for a trusted proxy,
    // or for a failure with no client, as accepting. reason says what failed; the line gives the
    // episode's last one.
    void Note(Incident incident, std::string_view client, Clock::time_point now, std::string_view reason = {});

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
        std::string reason;
    };
    using Key = std::pair<Incident, std::string>;

    void WriteLine(const Key &key, const Episode &episode);

    Log &m_log;
    std::mutex m_mutex;
    std::map<Key, Episode> m_open;
};

} // namespace service
