#pragma once

#include "comparison.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The console output, followed by a summary that sets each benchmark beside its floor: the
// median with the min and max over the repetitions, and the ratio against the target.
class ComparisonReporter : public benchmark::ConsoleReporter
{
public:
    explicit ComparisonReporter(std::vector<Comparison> comparisons);

    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;

    // Whether some benchmark stopped with an error or gave no figures.
    bool Failed() const { return m_failed; }

private:
    struct Spread
    {
        double min = 0;
        double median = 0;
        double max = 0;
    };
    // A benchmark's name and what was measured: "" for the time per iteration, else a counter.
    using Measure = std::pair<std::string, std::string>;

    void PrintComparison(const Comparison &comparison);
    void PrintLine(const std::string &name, const Spread &spread, const std::string &counter);

    std::vector<Comparison> m_comparisons;
    std::map<Measure, Spread> m_spreads;
    std::set<std::string> m_ran; // names of the benchmarks that ran, with figures or not
    long m_repetitions = 0;
    bool m_failed = false;
};
