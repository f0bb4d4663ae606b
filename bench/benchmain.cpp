// Quellory's performance against the floor of each piece of work, in one run:
// the answer text, the web request, large answers through the window and start-up. Start-up needs an X display.
#include "answerbench.h"
#include "comparisonreporter.h"
#include "roundtripbench.h"
#include "startupbench.h"
#include "windowanswerbench.h"

#include <iterator>

int main(int argc, char *argv[])
{
    std::vector<Comparison> comparisons = RegisterAnswerBenchmarks();
    std::ranges::move(RegisterRoundTripBenchmarks(), std::back_inserter(comparisons));
    std::ranges::move(RegisterWindowAnswerBenchmarks(WINDOW_ANSWER_PROBE), std::back_inserter(comparisons));
    std::ranges::move(RegisterStartUpBenchmarks({QUELLORY_PROGRAM, EMPTY_WINDOW_PROGRAM, TEXT_WINDOW_PROGRAM}),
                      std::back_inserter(comparisons));

    // Interleaved repetitions spread the noise of a shared machine evenly over both sides of a
    // comparison. Arguments given on the command line come later and win.
    std::vector<char *> arguments{argv[0]};
    std::string defaults[] = {"--benchmark_repetitions=15", "--benchmark_min_time=0.2",
                              "--benchmark_enable_random_interleaving=true"};
    for (std::string &argument : defaults)
        arguments.push_back(argument.data());
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 2;

    ComparisonReporter reporter(std::move(comparisons));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Failed() ? 1 : 0;
}
