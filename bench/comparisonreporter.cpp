/*
 * Prints the usual console output while it collects figures, then sets the two sides of each
 * comparison next to each other. ReportRuns files the min, median and max of times and counters in
 * m_spreads, under the benchmark's function name and the counter's name, and Finalize looks them
 * up there after the last run. A benchmark error or missing figures set m_failed; a missed target
 * is only printed.
 */
#include "comparisonreporter.h"

#include <cstdarg>
#include <cstdio>
#include <ostream>

namespace {

// The counter that Google Benchmark fills in from SetItemsProcessed.
constexpr const char *ItemRate = "items_per_second";

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char *format, ...)
{
    // A longer result is cut to 255 characters.
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// A time in seconds, in a unit that keeps three to four digits.
std::string FormatSeconds(double seconds)
{
    // 0.0025 is below 1, so it becomes 2.5 with the unit ms, and the next round stops. A value
    // still below 1 after three steps stays in ns.
    const char *unit = "s";
    for (const char *smaller : {"ms", "us", "ns"}) {
        if (seconds >= 1)
            break;
        seconds *= 1000;
        unit = smaller;
    }
    return Format("%.3g %s", seconds, unit);
}

std::string FormatCounter(double value, const std::string &counter)
{
    if (counter == ItemRate)
        return Format("%.0f M chars/s", value / 1e6);
    if (counter.ends_with("_MiB"))
        return Format("%.1f MiB", value);
    if (counter.ends_with("_KiB"))
        return Format("%.1f KiB", value);
    return Format("%.1f %s", value, counter.c_str());
}

} // namespace

ComparisonReporter::ComparisonReporter(std::vector<Comparison> comparisons) : m_comparisons(std::move(comparisons)) {}

void ComparisonReporter::ReportRuns(const std::vector<Run> &runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        m_failed = m_failed || run.error_occurred;
        // Noted for failed runs too, so that PrintComparison can tell a benchmark without figures
        // from one that was filtered out.
        m_ran.insert(run.run_name.function_name);
        if (run.run_type != Run::RT_Aggregate || run.error_occurred)
            continue;
        // Points to the member of Spread that this aggregate fills, for the time and the counters
        // alike. Other aggregates, such as the mean, are passed over.
        double Spread::*field = nullptr;
        if (run.aggregate_name == "min")
            field = &Spread::min;
        else if (run.aggregate_name == "median")
            field = &Spread::median;
        else if (run.aggregate_name == "max")
            field = &Spread::max;
        else
            continue;
        const std::string &name = run.run_name.function_name;
        // The time comes in the run's own unit and is stored in seconds: 2,500,000 ns divided by
        // 1e9 gives 0.0025.
        m_spreads[{name, ""}].*field = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto &[counter, value] : run.counters)
            m_spreads[{name, counter}].*field = value.value;
        // The last aggregate's number stands for the whole summary, which supposes that the
        // benchmarks share one setting.
        m_repetitions = run.repetitions;
    }
}

void ComparisonReporter::Finalize()
{
    ConsoleReporter::Finalize();
    GetOutputStream() << Format("\nSide by side: median [min .. max] of %ld repetitions; ratio of the medians, "
                                "ours / floor\n",
                                m_repetitions);
    for (const Comparison &comparison : m_comparisons)
        PrintComparison(comparison);
    GetOutputStream().flush();
}

void ComparisonReporter::PrintComparison(const Comparison &comparison)
{
    if (!m_ran.contains(comparison.ours) && !m_ran.contains(comparison.floor))
        return; // left out by --benchmark_filter
    std::ostream &out = GetOutputStream();
    out << "\n" << comparison.title << "\n";
    const auto ours = m_spreads.find({comparison.ours, comparison.counter});
    const std::string &floorCounter = comparison.floorCounter.empty() ? comparison.counter : comparison.floorCounter;
    const auto floor = m_spreads.find({comparison.floor, floorCounter});
    // Also reached when a filter keeps just one of the two benchmarks, which then counts as a
    // failure.
    if (ours == m_spreads.end() || floor == m_spreads.end()) {
        out << "    no figures\n";
        m_failed = true;
        return;
    }
    PrintLine(comparison.ours, ours->second, comparison.counter);
    PrintLine(comparison.floor, floor->second, floorCounter);
    // Medians of 6 ms and 3 ms give 2.00, which meets a target of 3.
    const double ratio = ours->second.median / floor->second.median;
    out << Format("    ratio %.2f (of the mins %.2f)", ratio, ours->second.min / floor->second.min);
    if (comparison.target)
        out << Format(", target at most %.2g: %s", *comparison.target, ratio <= *comparison.target ? "met" : "MISSED");
    // Held against the max, so a single slow repetition misses this limit, while the ratio above
    // rests on the medians.
    if (comparison.oursAtMost)
        out << Format(", ours at most %.3g: %s", *comparison.oursAtMost,
                      ours->second.max <= *comparison.oursAtMost ? "met" : "MISSED");
    out << "\n";
}

void ComparisonReporter::PrintLine(const std::string &name, const Spread &spread, const std::string &counter)
{
    const auto format = [&](double value) {
        return counter.empty() ? FormatSeconds(value) : FormatCounter(value, counter);
    };
    std::ostream &out = GetOutputStream();
    out << Format("    %-40s %10s [%s .. %s]", name.c_str(), format(spread.median).c_str(), format(spread.min).c_str(),
                  format(spread.max).c_str());
    // The rate is added only beside a time, and only when the benchmark counted its items.
    if (const auto rate = m_spreads.find({name, ItemRate}); counter.empty() && rate != m_spreads.end())
        out << "   " << FormatCounter(rate->second.median, ItemRate);
    out << "\n";
}
