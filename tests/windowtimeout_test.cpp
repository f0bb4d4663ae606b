#include "lookupwindow.h"
#include "loopbackserver.h"
#include "startup.h"

#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

// The window as built, without limits of a test's own: a server that never stops sending gives
// it back after the built-in total time-out of 30 s.
class WindowTimeOutTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tricklingServerEndsQueryAtTheBuiltInTimeOut();
};

void WindowTimeOutTest::initTestCase() { PrepareApplication(); }

void WindowTimeOutTest::tricklingServerEndsQueryAtTheBuiltInTimeOut()
{
    // A byte of body a second, for ever: no pause is long enough for anything but the total time-out.
    LoopbackServer server(
        {{{0ms, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n"}, {1000ms, "x"}}, AfterAnswer::RepeatLast});
    LookupWindow window(server.BaseUrl(), server.BaseUrl());
    QVERIFY(window.Show());
    window.AddressField().setEditText(QStringLiteral("192.0.2.7"));
    window.ResultArea().setPlainText(QStringLiteral("earlier result\n"));

    const auto start = std::chrono::steady_clock::now();
    window.Click("Button3");
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Not before the 30 s, and then as late as a busy machine may make it, but long before the trickle
    // would end on its own (never).
    QVERIFY2(elapsed >= 29'500ms && elapsed < 45'000ms, QByteArray::number(qint64(elapsed.count())) + " ms");
    QCOMPARE(window.ResultArea().toPlainText(), QStringLiteral("earlier result\n"));
    QCOMPARE(server.ReceivedHeads().size(), std::size_t{1});
}

QTEST_MAIN(WindowTimeOutTest)
#include "windowtimeout_test.moc"
