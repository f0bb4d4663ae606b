/*
 * Times how long programs take to show their first window and names the pairs of results to
 * compare. Registration ties a benchmark name to a program path; when that benchmark runs, the
 * shared watch starts the program and hands back the time and the resident memory at first
 * drawing. The time becomes the benchmark's manual time, the memory a counter. The comparisons
 * find both by text alone, so their names must match the registered ones exactly.
 */
#include "startupbench.h"

#include "firstdrawwatch.h"

#include <stdexcept>

namespace {

constexpr std::chrono::seconds Patience{20};
constexpr const char *ResidentCounter = "resident_MiB";

// One watch for all starts: it keeps a client on the X server, which would reset itself
// between two programs otherwise.
FirstDrawWatch &SharedWatch()
{
    static FirstDrawWatch watch;
    return watch;
}

void StartProgram(benchmark::State &state, const std::string &program)
{
    FirstDrawWatch *watch = nullptr;
    try {
        // The first call builds the watch. If its constructor throws, the static stays unbuilt, so
        // the next benchmark tries again and reports its own error.
        watch = &SharedWatch();
    } catch (const std::runtime_error &error) {
        state.SkipWithError(error.what());
        return;
    }
    double residentMiB = 0;
    for (auto _ : state) {
        const std::optional<FirstDraw> drawn = watch->Measure(program, Patience);
        if (!drawn) {
            state.SkipWithError(("no window of " + program + " showed").c_str());
            // SkipWithError only marks the run as failed, so the loop has to be left by hand
            // before drawn is read.
            break;
        }
        state.SetIterationTime(drawn->sinceStart.count());
        residentMiB = drawn->residentMiB;
    }
    state.counters[ResidentCounter] = residentMiB;
}

} // namespace

std::vector<Comparison> RegisterStartUpBenchmarks(const StartUpPrograms &programs)
{
    const std::pair<const char *, std::string> started[] = {{"start_up/quellory", programs.quellory},
                                                            {"start_up/empty_window", programs.emptyWindow},
                                                            {"start_up/text_window", programs.textWindow}};
    for (const auto &[name, path] : started)
        WithSpread(benchmark::RegisterBenchmark(name, StartProgram, path)
                       ->UseManualTime()
                       ->Iterations(1)
                       ->Unit(benchmark::kMillisecond));
    return {
        {"start-up, time until the window shows", "start_up/quellory", "start_up/empty_window", "", 1.2},
        {"start-up, resident memory then", "start_up/quellory", "start_up/empty_window", ResidentCounter, 1.2},
        {"start-up time, against Chinese text alone", "start_up/quellory", "start_up/text_window", "", std::nullopt},
        {"resident memory, against Chinese text alone", "start_up/quellory", "start_up/text_window", ResidentCounter,
         std::nullopt},
    };
}
