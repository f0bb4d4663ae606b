/*
 * Measures large and small answers by running the probe as a child process and reading the two
 * figures it prints. The seconds it reports become the manual time, so starting the process is not
 * counted, and its peak memory becomes a counter. Two lookups and two sizes give four benchmarks,
 * which the returned comparisons pick out by name.
 */
#include "windowanswerbench.h"

#include <cstdio>
#include <memory>

namespace {

constexpr const char *PeakCounter = "peak_resident_MiB";
constexpr std::size_t LargeAnswer = std::size_t{16} << 20;
constexpr std::size_t SmallAnswer = std::size_t{1} << 10;

// Lets unique_ptr own the pipe on every way out of the loop body. It is not called for a null
// pipe, and pclose waits for the probe to end.
struct PipeClose
{
    void operator()(std::FILE *pipe) const { pclose(pipe); }
};

void TakeAnswerThroughWindow(benchmark::State &state, const std::string &probe, const std::string &lookup,
                             std::size_t bytes)
{
    const std::string command = probe + " " + lookup + " " + std::to_string(bytes);
    double peakMiB = 0;
    for (auto _ : state) {
        const std::unique_ptr<std::FILE, PipeClose> pipe(popen(command.c_str(), "r"));
        double seconds = 0;
        long peakKiB = 0;
        // Both figures must be read: a probe that stops early prints nothing to its standard
        // output, so fscanf does not return 2.
        if (!pipe || std::fscanf(pipe.get(), "%lf %ld", &seconds, &peakKiB) != 2) {
            state.SkipWithError(("no figures from " + command).c_str());
            break;
        }
        state.SetIterationTime(seconds);
        // The probe prints KiB, so 51200 becomes 50 MiB; the largest value over the iterations is
        // kept.
        peakMiB = std::max(peakMiB, static_cast<double>(peakKiB) / 1024);
    }
    state.counters[PeakCounter] = peakMiB;
}

} // namespace

std::vector<Comparison> RegisterWindowAnswerBenchmarks(const std::string &probe)
{
    for (const char *lookup : {"location", "echo"}) {
        for (const auto &[size, bytes] : {std::pair{"16MiB", LargeAnswer}, std::pair{"1KiB", SmallAnswer}}) {
            // Gives names such as window/location_16MiB, which the comparisons below repeat letter
            // for letter.
            const std::string name = std::string("window/") + lookup + "_" + size;
            WithSpread(benchmark::RegisterBenchmark(name.c_str(), TakeAnswerThroughWindow, probe, lookup, bytes)
                           ->UseManualTime()
                           ->Iterations(1)
                           ->Unit(benchmark::kMillisecond));
        }
    }
    return {
        {"window, 16 MiB location answer: time until the handler returns",
         "window/location_16MiB",
         "window/location_1KiB",
         "",
         std::nullopt,
         {},
         1.0},
        {"window, 16 MiB location answer: peak resident memory",
         "window/location_16MiB",
         "window/location_1KiB",
         PeakCounter,
         std::nullopt,
         {},
         200},
        {"window, 16 MiB echo answer: time until the handler returns",
         "window/echo_16MiB",
         "window/echo_1KiB",
         "",
         std::nullopt,
         {},
         1.0},
        {"window, 16 MiB echo answer: peak resident memory",
         "window/echo_16MiB",
         "window/echo_1KiB",
         PeakCounter,
         std::nullopt,
         {},
         200},
    };
}
