#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lookups {

// Works through a stream of inputs with up to `jobs` of them at once and hands each result to writeResult
// in the order of the inputs, on the calling thread. next gives the inputs one at a time, never two
// at once, and may block: results that are ready meanwhile are written all the same, and caughtUp is
// called whenever every result known so far is written (the moment to flush). work may run on several
// threads. At most four results per job wait for an earlier one, so that a slow input holds up the
// reading rather than piling up results.
template <typename Input, typename Output>
void RunInInputOrder(
    unsigned jobs, const std::function<std::optional<Input>()> &next, const std::function<Output(const Input &)> &work,
    const std::function<void(Output &)> &writeResult, const std::function<void()> &caughtUp = [] {})
{
    const std::size_t waitingAtMost = std::size_t{4} * jobs;
    // Taken by the one job that reads, for as long as next() blocks; the results' lock stays free.
    std::mutex reading;
    std::mutex mutex;
    std::condition_variable resultReady;
    std::condition_variable roomFreed;
    std::map<std::size_t, Output> results;
    std::size_t taken = 0;
    std::size_t written = 0;
    bool inputEnded = false;

    const auto runJobs = [&] {
        for (;;) {
            std::optional<Input> input;
            std::size_t index = 0;
            {
                const std::lock_guard readingTurn(reading);
                {
                    std::unique_lock lock(mutex);
                    roomFreed.wait(lock, [&] { return inputEnded || taken < written + waitingAtMost; });
                    if (inputEnded)
                        return;
                }
                input = next();
                const std::lock_guard lock(mutex);
                if (!input) {
                    inputEnded = true;
                    roomFreed.notify_all();
                    resultReady.notify_all();
                    return;
                }
                index = taken++;
            }
            Output result = work(*input);
            const std::lock_guard lock(mutex);
            results.emplace(index, std::move(result));
            resultReady.notify_all();
        }
    };
    std::vector<std::jthread> workers;
    for (unsigned i = 0; i < jobs; ++i)
        workers.emplace_back(runJobs);

    std::unique_lock lock(mutex);
    for (;;) {
        if (!results.contains(written) && !(inputEnded && written == taken)) {
            lock.unlock();
            caughtUp();
            lock.lock();
        }
        resultReady.wait(lock, [&] { return results.contains(written) || (inputEnded && written == taken); });
        auto next = results.extract(written);
        if (next.empty())
            return; // every input had its result written
        lock.unlock();
        writeResult(next.mapped());
        lock.lock();
        ++written;
        roomFreed.notify_all();
    }
}

} // namespace lookups
