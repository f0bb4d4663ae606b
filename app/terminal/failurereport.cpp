/*
 * Failed writes the first failure of a run in full and only counts its repeats. WriteCounted tells
 * that count before a new reason starts, once a second has passed, or from End. The time is
 * checked only when a failure arrives, so End must be called last or the final count stays untold.
 */
#include "failurereport.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {

QString Counted(std::size_t count) { return QString::number(qulonglong(count)); }

} // namespace

FailureReport::FailureReport(std::FILE *errors,
                             std::function<QString(std::u16string_view address, const std::string &why)> line,
                             std::function<void()> beforeWriting)
    : m_errors(errors), m_line(std::move(line)), m_beforeWriting(std::move(beforeWriting))
{
}

void FailureReport::Failed(std::u16string_view address, const std::string &why, Clock::time_point now)
{
    ++m_failures;
    const auto known = std::ranges::find(m_reasons, why, &std::pair<std::string, std::size_t>::first);
    if (known != m_reasons.end())
        ++known->second;
    else
        m_reasons.emplace_back(why, 1);

    if (why != m_runReason) {
        // The old run's count goes out while m_runReason still names it; after the assignment it
        // would be told under the new reason.
        WriteCounted();
        m_runReason = why;
        Write(m_line(address, why));
        m_lastWritten = now;
        return;
    }
    ++m_counted;
    // With the same failure at 0 s, 0.4 s and 1.1 s, the first is written in full and the third
    // writes "2 more addresses".
    if (now - m_lastWritten >= 1s) {
        WriteCounted();
        m_lastWritten = now;
    }
}

void FailureReport::End(std::size_t lookedUp)
{
    WriteCounted();
    if (m_failures == 0)
        return;
    QString reasons;
    for (const auto &[why, count] : m_reasons)
        reasons += (reasons.isEmpty() ? QString() : QStringLiteral("; ")) +
                   QStringLiteral("%1 (%2)").arg(QString::fromStdString(why), Counted(count));
    Write(QStringLiteral("quellory: %1 of %2 addresses failed: %3\n")
              .arg(Counted(m_failures), Counted(lookedUp), reasons));
}

void FailureReport::Write(const QString &text)
{
    m_beforeWriting();
    std::fputs(text.toUtf8().constData(), m_errors);
    std::fflush(m_errors);
}

void FailureReport::WriteCounted()
{
    if (m_counted == 0)
        return;
    Write(QStringLiteral("quellory: %1 more %2: %3\n")
              .arg(Counted(m_counted), m_counted == 1 ? QStringLiteral("address") : QStringLiteral("addresses"),
                   QString::fromStdString(m_runReason)));
    m_counted = 0;
}
