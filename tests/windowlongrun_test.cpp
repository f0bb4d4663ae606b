#include "locationservice.h"
#include "lookupwindow.h"
#include "loopbackserver.h"
#include "startup.h"

#include <QCoreApplication>
#include <QTest>

#include <filesystem>
#include <iterator>

namespace {

constexpr int Queries = 1000;
// Qt sets up some of its own things on first use; counting starts after them.
constexpr int WarmUpQueries = 10;

std::size_t EntriesIn(const char *directory)
{
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(directory), std::filesystem::directory_iterator()));
}

std::size_t OpenDescriptors() { return EntriesIn("/proc/self/fd"); }

std::size_t Threads() { return EntriesIn("/proc/self/task"); }

QString AddressOf(int query) { return QStringLiteral("10.0.%1.%2").arg(query / 256).arg(query % 256); }

} // namespace

// A long session of queries through the window: every one is answered and shown, and none leaves
// a socket, a file or a thread behind.
class WindowLongRunTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void thousandQueriesLeaveNothingBehind();
};

void WindowLongRunTest::initTestCase() { PrepareApplication(); }

void WindowLongRunTest::thousandQueriesLeaveNothingBehind()
{
    LoopbackServer server(WholeAnswer(LengthFramedAnswer(LocationServiceJson)));
    LookupWindow window(server.BaseUrl(), server.BaseUrl());
    QVERIFY(window.Show());

    std::size_t descriptors = 0;
    std::size_t threads = 0;
    for (int query = 0; query < Queries; ++query) {
        if (query == WarmUpQueries) {
            descriptors = OpenDescriptors();
            threads = Threads();
        }
        window.AddressField().setEditText(AddressOf(query));
        window.ResultArea().setPlainText(QStringLiteral("stale"));
        window.Click("Button3");
        QCoreApplication::processEvents(); // as between a user's clicks
        QCOMPARE(window.ResultArea().toPlainText(), LocationServiceLines);
    }
    QCOMPARE(OpenDescriptors(), descriptors);
    QCOMPARE(Threads(), threads);

    const auto heads = server.ReceivedHeads();
    QCOMPARE(heads.size(), std::size_t{Queries});
    for (int query = 0; query < Queries; ++query) {
        const std::string requestLine =
            "GET /service/getIpInfo.php?ip=" + AddressOf(query).toStdString() + " HTTP/1.1\r\n";
        QVERIFY2(heads[static_cast<std::size_t>(query)].starts_with(requestLine), requestLine.c_str());
    }
}

QTEST_MAIN(WindowLongRunTest)
#include "windowlongrun_test.moc"
