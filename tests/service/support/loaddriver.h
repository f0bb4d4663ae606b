#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct LoadOutcome
{
    int phase;     // events marked before the request was sent
    bool answered; // a whole response came back
    std::string head;
    std::string body;
};

// Clients on keep-alive connections to 127.0.0.1:port, each sending one request after another
// until stopped or until maxRequests are sent in all. Each client connects from a loopback address
// of its own (127.0.0.10, .11, ...), as clients of a real service come from many. A request whose connection fails
// counts as not answered, and its client connects anew.
class LoadDriver
{
public:
    // requestFor gives the bytes of the request with an index, in the order they are sent.
    LoadDriver(std::uint16_t port, unsigned clients, std::function<std::string(std::size_t)> requestFor,
               std::size_t maxRequests);
    // Stops as Stop() does.
    ~LoadDriver();
    LoadDriver(const LoadDriver &) = delete;
    LoadDriver &operator=(const LoadDriver &) = delete;

    // Requests sent from now on carry the next phase.
    void MarkEvent();
    // Waits until count requests of the current phase have ended, or until no more will be sent.
    void WaitForOutcomes(std::size_t count);
    // Sends no more, waits for the requests under way and gives every outcome in the order they ended.
    std::vector<LoadOutcome> Stop();

private:
    void RunClient(const std::string &from);

    std::uint16_t m_port;
    std::function<std::string(std::size_t)> m_requestFor;
    std::size_t m_maxRequests;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    std::size_t m_sent = 0;
    int m_phase = 0;
    unsigned m_clientsDone = 0;
    std::map<int, std::size_t> m_endedInPhase;
    std::vector<LoadOutcome> m_outcomes;
    std::vector<std::thread> m_clients;
};
