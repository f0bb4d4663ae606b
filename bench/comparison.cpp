#include "comparison.h"

#include <algorithm>

benchmark::internal::Benchmark *WithSpread(benchmark::internal::Benchmark *benchmark)
{
    return benchmark
        ->ComputeStatistics("min", [](const std::vector<double> &values) { return std::ranges::min(values); })
        ->ComputeStatistics("max", [](const std::vector<double> &values) { return std::ranges::max(values); })
        ->ReportAggregatesOnly(true);
}
