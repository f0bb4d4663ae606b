#pragma once

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

// Two benchmarks that do the same work: ours, and the floor it is held against.
struct Comparison
{
    std::string title;
    std::string ours; // benchmark names
    std::string floor;
    std::string counter;                // the user counter compared; empty to compare the time
    std::optional<double> target;       // the largest acceptable ratio ours / floor; none for a reference
    std::string floorCounter{};         // what of the floor is compared when not the same as counter
    std::optional<double> oursAtMost{}; // a limit for ours alone, in seconds or in the counter's unit
};

// Starts Google Benchmark with repetitions, their least time and interleaving, which arguments on
// the command line come after and override. Interleaved repetitions spread the noise of a shared
// machine evenly over both sides of a comparison. Gives the arguments that are not the benchmark's.
std::vector<std::string> StartBenchmarks(int argc, char *argv[], int repetitions);

// Repeats a benchmark and reports only the spread of its repetitions: min, median, max.
benchmark::internal::Benchmark *WithSpread(benchmark::internal::Benchmark *benchmark);
