/*
 * Checks a text in Prometheus's format line by line and gathers its samples by series. A TYPE line
 * opens a family, and the samples up to the next TYPE line have to belong to it. The first fault
 * ends the reading and is returned as a message in place of the samples.
 */
#include "exposition.h"

#include <cmath>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

// Group 1 is the name, group 2 the label set with its braces, or empty, and group 7 the value; a
// new group before these shifts the numbers that ReadExposition uses. A timestamp is accepted but
// not kept.
const std::regex SampleLine(
    R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{([a-zA-Z_][a-zA-Z0-9_]*="([^"\\\n]|\\[\\"n])*")(,[a-zA-Z_][a-zA-Z0-9_]*="([^"\\\n]|\\[\\"n])*")*\})? ([-+]?(Inf|NaN|[0-9.eE+-]+))( -?[0-9]+)?$)");
const std::regex TypeLine(R"(^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped)$)");
const std::regex HelpLine(R"(^# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) .*$)");

// The family a sample belongs to: a histogram's series carry a suffix.
bool BelongsTo(const std::string &sample, const std::string &family, const std::string &type)
{
    if (sample == family)
        return true;
    if (type != "histogram")
        return false;
    // With a histogram family "wait", the sample "wait_bucket" belongs to it, but "wait_max" does
    // not.
    for (const char *suffix : {"_bucket", "_sum", "_count"}) {
        if (sample == family + suffix)
            return true;
    }
    return false;
}

} // namespace

std::variant<Samples, std::string> ReadExposition(const std::string &text)
{
    // Checked up front because getline gives the last line alike with or without its line feed.
    if (!text.empty() && text.back() != '\n')
        return "the text does not end with a line feed";
    Samples samples;
    std::set<std::string> typedFamilies;
    std::string family;
    std::string type;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_match(line, match, TypeLine)) {
            if (!typedFamilies.insert(match[1]).second)
                return "a second TYPE line for " + match[1].str();
            family = match[1];
            type = match[2];
        } else if (std::regex_match(line, HelpLine) || line.empty()) {
            continue;
        } else if (std::regex_match(line, match, SampleLine)) {
            // Before the first TYPE line the family is empty, which no sample name matches, so
            // such a sample is refused too.
            if (!BelongsTo(match[1], family, type))
                return "a sample outside the family of the TYPE line before it: " + line;
            const std::string value = match[7];
            // "-Inf" becomes minus HUGE_VAL, "+Inf" and "Inf" plus HUGE_VAL; NaN and plain numbers
            // go through stod.
            const double number =
                value.ends_with("Inf") ? (value.front() == '-' ? -1 : 1) * HUGE_VAL : std::stod(value);
            // The key is the text as written, so the same labels in another order count as another
            // series.
            if (!samples.emplace(match[1].str() + match[2].str(), number).second)
                return "a series written twice: " + line;
        } else {
            return "not a line of the format: " + line;
        }
    }
    return samples;
}

double SampleOf(const Samples &samples, const std::string &series)
{
    const auto sample = samples.find(series);
    if (sample == samples.end())
        throw std::runtime_error("no series " + series);
    return sample->second;
}
