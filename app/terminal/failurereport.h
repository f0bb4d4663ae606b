#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The failed lookups of a list, told on a stream of errors: each address with its reason, but once a
// reason repeats for address after address, the rest of that run only as a count, at most once a
// second; at the end, how many failed of how many, by reason.
class FailureReport
{
public:
    using Clock = std::chrono::steady_clock;

    // line makes an address's line of its reason; beforeWriting is called before each line (to take
    // a progress line off the terminal).
    FailureReport(std::FILE *errors, std::function<QString(std::u16string_view address, const std::string &why)> line,
                  std::function<void()> beforeWriting);

    void Failed(std::u16string_view address, const std::string &why, Clock::time_point now);

    // Writes what is still counted, then "N of M addresses failed: why (n), ..." when any did.
    void End(std::size_t lookedUp);

    std::size_t Failures() const { return m_failures; }

private:
    void Write(const QString &text);
    void WriteCounted();

    std::FILE *const m_errors;
    const std::function<QString(std::u16string_view, const std::string &)> m_line;
    const std::function<void()> m_beforeWriting;
    std::size_t m_failures = 0;
    // The reason of the current run, and the failures of it not yet told.
    std::string m_runReason;
    std::size_t m_counted = 0;
    Clock::time_point m_lastWritten{};
    // Each reason with its count, in the order they first came.
    std::vector<std::pair<std::string, std::size_t>> m_reasons;
};
