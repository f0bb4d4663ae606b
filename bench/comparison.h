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

// Repeats a benchmark and reports only the spread of its repetitions: min, median, max.
benchmark::internal::Benchmark *WithSpread(benchmark::internal::Benchmark *benchmark);
