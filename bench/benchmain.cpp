// Quellory's performance against the floor of each piece of work, in one run:
// the answer text, the web request, large answers through the window and start-up. Start-up needs an X display.
#include "answerbench.h"
#include "comparisonreporter.h"
#include "roundtripbench.h"
#include "startupbench.h"
#include "windowanswerbench.h"

#include <cstdio>
#include <iterator>

int main(int argc, char *argv[])
{
    std::vector<Comparison> comparisons = RegisterAnswerBenchmarks();
    std::ranges::move(RegisterRoundTripBenchmarks(), std::back_inserter(comparisons));
    std::ranges::move(RegisterWindowAnswerBenchmarks(WINDOW_ANSWER_PROBE), std::back_inserter(comparisons));
    std::ranges::move(RegisterStartUpBenchmarks({QUELLORY_PROGRAM, EMPTY_WINDOW_PROGRAM, TEXT_WINDOW_PROGRAM}),
                      std::back_inserter(comparisons));

    const std::vector<std::string> unknown = StartBenchmarks(argc, argv, 15);
    if (!unknown.empty()) {
        std::fprintf(stderr, "%s: unrecognized command-line flag: %s\n", argv[0], unknown.front().c_str());
        return 2;
    }

    ComparisonReporter reporter(std::move(comparisons));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Failed() ? 1 : 0;
}
