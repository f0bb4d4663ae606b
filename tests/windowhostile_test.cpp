/*
 * Runs the window against each case of LayerHostileCases, with two loopback servers giving the
 * same answer. Button3 is clicked first and may change only the result area; Button5 follows and
 * may change only the address field. Each click is timed, and each server must have received
 * exactly one request.
 */
#include "hostileanswers.h"
#include "lookupwindow.h"
#include "startup.h"

#include <QTest>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Set before the clicks, so that untouched text can be told from text that was cleared or
// rewritten.
const QString EarlierResult = QStringLiteral("earlier result\n");
const QString EarlierAddress = QStringLiteral("192.0.2.7");

} // namespace

// The window facing the servers that show what it adds to its lookups: it comes back in time, and
// the field and the result area change only as a whole answer says.
class WindowHostileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lookupsChangeWindowOnlyAsRequired_data();
    void lookupsChangeWindowOnlyAsRequired();
};

void WindowHostileTest::initTestCase() { PrepareApplication(); }

void WindowHostileTest::lookupsChangeWindowOnlyAsRequired_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < LayerHostileCases().size(); ++i)
        QTest::newRow(LayerHostileCases()[i].name) << static_cast<int>(i);
}

void WindowHostileTest::lookupsChangeWindowOnlyAsRequired()
{
    QFETCH(int, index);
    const HostileCase &hostile = LayerHostileCases()[static_cast<std::size_t>(index)];
    LoopbackServer locationServer(hostile.answer());
    LoopbackServer echoServer(hostile.answer());
    const lookups::LookupLimits limits = LimitsFor(hostile);
    // Declared after both servers, so the window is destroyed while they still exist.
    LookupWindow window(locationServer.BaseUrl(), echoServer.BaseUrl(), limits);
    QVERIFY(window.Show());
    window.AddressField().setEditText(EarlierAddress);
    window.ResultArea().setPlainText(EarlierResult);

    auto start = Clock::now();
    window.Click("Button3");
    std::string lateness = CheckDuration(hostile, Clock::now() - start);
    QVERIFY2(lateness.empty(), lateness.c_str());
    // A delivered body is not enough: the case must also say that it shows a location. Otherwise
    // the earlier text has to stand.
    const bool showsLocation = hostile.end == HostileEnd::DeliversBody && hostile.bodyShowsLocation;
    QCOMPARE(window.ResultArea().toPlainText(), showsLocation ? LocationServiceLines : EarlierResult);
    QCOMPARE(window.AddressField().currentText(), EarlierAddress);

    // Without this count, a window that sent nothing would pass the cases where nothing changes.
    QCOMPARE(locationServer.ReceivedHeads().size(), std::size_t{1});

    start = Clock::now();
    window.Click("Button5");
    lateness = CheckDuration(hostile, Clock::now() - start);
    QVERIFY2(lateness.empty(), lateness.c_str());
    // Here the echo limits decide whether the body is taken, and its text then replaces the
    // address as it is.
    const QString field =
        TakesBody(hostile, limits.echo) ? QString::fromStdU16String(DeliveredText(hostile)) : EarlierAddress;
    QCOMPARE(window.AddressField().currentText(), field);
    QCOMPARE(window.ResultArea().toPlainText(), showsLocation ? LocationServiceLines : EarlierResult);
    QCOMPARE(echoServer.ReceivedHeads().size(), std::size_t{1});
}

QTEST_MAIN(WindowHostileTest)
#include "windowhostile_test.moc"
