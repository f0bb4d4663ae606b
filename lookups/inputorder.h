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
// at once; work may run on several threads. At most four results per job wait for an earlier one,
// so that a slow input holds up the reading rather than piling up results.
template <typename Input, typename Output>
void RunInInputOrder(unsigned jobs, const std::function<std::optional<Input>()> &next,
                     const std::function<Output(const Input &)> &work, const std::function<void(Output &)> &writeResult)
{
    const std::size_t waitingAtMost = std::size_t{4} * jobs;
    std::mutex mutex;
    std::condition_variable resultReady;
    std::condition_variable roomFreed;
    std::map<std::size_t, Output> results;
    std::size_t taken = 0;
    std::size_t written = 0;
    bool inputEnded = false;

    const auto runJobs = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            roomFreed.wait(lock, [&] { return inputEnded || taken < written + waitingAtMost; });
            if (inputEnded)
                return;
            std::optional<Input> input = next();
            if (!input) {
                inputEnded = true;
                roomFreed.notify_all();
                resultReady.notify_all();
                return;
            }
            const std::size_t index = taken++;
            lock.unlock();
            Output result = work(*input);
            lock.lock();
            results.emplace(index, std::move(result));
            resultReady.notify_all();
        }
    };
    std::vector<std::jthread> workers;
    for (unsigned i = 0; i < jobs; ++i)
        workers.emplace_back(runJobs);

    std::unique_lock lock(mutex);
    for (;;) {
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
