/*
 * Prepares Google Benchmark for repeated runs: its start-up flags, and the statistics that sum up
 * the repetitions.
 */
#include "comparison.h"

#include <algorithm>

std::vector<std::string> StartBenchmarks(int argc, char *argv[], int repetitions)
{
    // Has to outlive Initialize, because arguments points into these strings.
    std::string defaults[] = {"--benchmark_repetitions=" + std::to_string(repetitions), "--benchmark_min_time=0.2",
                              "--benchmark_enable_random_interleaving=true"};
    std::vector<char *> arguments{argv[0]};
    for (std::string &argument : defaults)
        arguments.push_back(argument.data());
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    // Initialize lowers count to what it did not recognize, the program's name included: for
    // --benchmark_min_time=1 and --x, only --x is returned.
    return {arguments.begin() + 1, arguments.begin() + count};
}

benchmark::internal::Benchmark *WithSpread(benchmark::internal::Benchmark *benchmark)
{
    return benchmark
        ->ComputeStatistics("min", [](const std::vector<double> &values) { return std::ranges::min(values); })
        ->ComputeStatistics("max", [](const std::vector<double> &values) { return std::ranges::max(values); })
        ->ReportAggregatesOnly(true);
}
