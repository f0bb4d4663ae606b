#pragma once

#include "datafacts.h"
#include "routepaths.h"
#include "serverevents.h"
#include "threadsafety.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace service {

class PrometheusText;

// The counts that /metrics shows, kept in atomics so that counting costs a request no lock.
class ServiceMetrics
{
public:
    // Statuses the service answers with; any other is counted as "other".
    static constexpr std::array<unsigned, 6> Statuses = {200, 400, 404, 429, 431, 503};
    // Upper bounds of the handling time histogram's buckets, in seconds.
    static constexpr std::array<double, 10> HandlingBuckets = {0.00005, 0.0001, 0.00025, 0.0005, 0.001,
                                                               0.0025,  0.005,  0.01,    0.025,  0.1};

    void CountAnswer(Route route, unsigned status, std::chrono::steady_clock::duration handling);
    void ConnectionOpened();
    void ConnectionClosed();
    void CountConnectionLimit(ConnectionLimit limit);
    void CountReload(bool succeeded);
    void CountFailure(ServerFailure failure);
    void SetData(const DataFacts &facts);
    void SetDraining();

    // Everything, in Prometheus's text format.
    std::string Exposition() const;

private:
    using Counter = std::atomic<std::uint64_t>;

    // The counts of every request, kept apart for each serving thread: a request's counting writes no
    // cache line that another thread writes too. The exposition adds them up.
    struct alignas(64) RequestCounts
    {
        std::array<std::array<Counter, Statuses.size() + 1>, RouteCount> answers{};
        std::array<Counter, HandlingBuckets.size() + 1> handlingBuckets{};
        Counter handlingNanoseconds{0};
    };
    // More threads than these share them, still exactly counted.
    static constexpr std::size_t RequestCountShards = 8;

    // The calling thread's own.
    RequestCounts &OwnCounts();
    std::uint64_t AnswerCount(std::size_t route, std::size_t status) const;
    // Answers of this status, on every route.
    std::uint64_t AnswersWithStatus(unsigned status) const;

    // The parts of the exposition, each family with its samples.
    void WriteRequests(PrometheusText &text) const;
    void WriteConnections(PrometheusText &text) const;
    void WriteData(PrometheusText &text) const;

    std::array<RequestCounts, RequestCountShards> m_requestCounts{};
    std::atomic<std::int64_t> m_openConnections{0};
    std::array<Counter, ConnectionLimitCount> m_connectionLimits{};
    std::array<Counter, ServerFailureCount> m_failures{};
    Counter m_reloadsSucceeded{0};
    Counter m_reloadsFailed{0};
    std::atomic<bool> m_draining{false};
    mutable quellory::Mutex m_dataMutex;
    DataFacts m_data GUARDED_BY(m_dataMutex);
};

} // namespace service
