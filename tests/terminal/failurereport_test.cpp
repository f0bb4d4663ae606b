// The failures of a list as standard error tells them: each with its reason, a repeated reason
// counted at most once a second, and the reasons counted at the end.
#include "failurereport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace std::chrono_literals;

namespace {

using Clock = FailureReport::Clock;
const Clock::time_point Start = Clock::time_point(1000s);

// A report into memory, its lines made as the program's are.
class Report
{
public:
    Report()
        : m_stream(open_memstream(&m_text, &m_size)),
          m_report(
              m_stream,
              [](std::u16string_view address, const std::string &why) {
                  return QStringLiteral("quellory: %1: %2\n")
                      .arg(QString::fromStdU16String(std::u16string(address)), QString::fromStdString(why));
              },
              [this] { ++m_beforeWriting; })
    {
    }
    ~Report()
    {
        std::fclose(m_stream);
        std::free(m_text);
    }

    FailureReport &operator*() { return m_report; }
    FailureReport *operator->() { return &m_report; }

    std::string Text()
    {
        std::fflush(m_stream);
        return std::string(m_text, m_size);
    }
    int BeforeWriting() const { return m_beforeWriting; }

private:
    char *m_text = nullptr;
    std::size_t m_size = 0;
    std::FILE *m_stream;
    FailureReport m_report;
    int m_beforeWriting = 0;
};

TEST(FailureReport, TellsEachReasonAndCountsARunOfOne)
{
    Report report;
    report->Failed(u"192.0.2.1", "no connection", Start);
    for (int i = 0; i < 1000; ++i)
        report->Failed(u"192.0.2.2", "no connection", Start + i * 1ms); // a second's worth: counted
    report->Failed(u"192.0.2.3", "no connection", Start + 1500ms);      // past the second: told as a count
    report->Failed(u"192.0.2.4", "status 503", Start + 1600ms);
    report->Failed(u"192.0.2.5", "no connection", Start + 1700ms);
    report->Failed(u"192.0.2.6", "no connection", Start + 1800ms);
    report->End(2000);
    EXPECT_EQ(report.Text(), "quellory: 192.0.2.1: no connection\n"
                             "quellory: 1001 more addresses: no connection\n"
                             "quellory: 192.0.2.4: status 503\n"
                             "quellory: 192.0.2.5: no connection\n"
                             "quellory: 1 more address: no connection\n"
                             "quellory: 1005 of 2000 addresses failed: no connection (1004); status 503 (1)\n");
    EXPECT_EQ(report.BeforeWriting(), 6);
    EXPECT_EQ(report->Failures(), 1005u);
}

TEST(FailureReport, SaysNothingWithoutFailures)
{
    Report report;
    report->End(10);
    EXPECT_EQ(report.Text(), "");
    EXPECT_EQ(report.BeforeWriting(), 0);
}

} // namespace
