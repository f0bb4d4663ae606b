/*
 * Drives a TForm1 window with simulated clicks and keys and checks what its fields show, which
 * requests went out and which pages it asked to open. A test starts a loopback server with a
 * canned answer, or takes a dead port, and passes that base URL to makeWindow, so the server has
 * to exist before the window. It then fills the fields, clicks, and compares at once, counting on
 * a lookup being finished when the click returns. Functions ending in _data supply the rows for
 * the test they are named after, and cleanup drops the window between runs.
 */
#include "formcontrol.h"
#include "loopbackserver.h"
#include "ownversion.h"
#include "startup.h"
#include "unit1.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

std::string HttpAnswer(const std::string &statusLine, const std::string &body,
                       const std::string &contentType = "text/html; charset=utf-8")
{
    return "HTTP/1.1 " + statusLine + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The data object has 13 members, and the window shows the 1st, 3rd, 5th, 7th, 11th and 13th. The
// members between hold other values, so picking a wrong one changes the text compared with
// LocationLines.
const std::string LocationJson =
    R"({"n":0,"data":{"country":"Examplia","a1":"E1","area":"东区","a3":"3","region":"North","a5":"5",)"
    R"("city":"Riverton","a7":"7","a8":"","a9":"-1","isp":"NetCo","a11":"11","ip":"192.0.2.7"}})";
const QString LocationLines = QStringLiteral("Examplia\n东区\nNorth\nRiverton\nNetCo\n192.0.2.7\n");

} // namespace

// Qt Test runs the private slots in order of declaration, apart from the specially named ones. A
// helper without parameters belongs outside that section, or it would run as a test.
class WindowLookupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void queryShowsSixLinesOnce();
    void queryOutcomes_data();
    void queryOutcomes();
    void queryWithRefusedPortKeepsResult();
    void emptyFieldAsksForAnAddress();
    void spacesOnlyFieldIsSent();
    void enterInFieldStartsNoQuery();

    void echoUrlCarriesTheClock_data();
    void echoUrlCarriesTheClock();
    void publicAddressFillsField_data();
    void publicAddressFillsField();
    void publicAddressWithRefusedPortKeepsField();

    void updatePageOpensVersionUrl();

private:
    // A window whose three sites are all base, with a clock that stands still.
    void makeWindow(const std::u16string &base, lookups::LocalDateTime clock = {2017, 1, 1, 0, 0, 0});
    // The compiler does not check the name against the form, so a renamed control shows up only
    // when the tests run. m_form is dereferenced, so makeWindow has to come first.
    template <typename T> T *control(const char *name) const { return FormControl<T>(*m_form, name); }
    // mouseClick delivers press and release directly, so slots connected directly to the button
    // have run when it returns.
    void click(const char *button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }
    QComboBox *addressField() const { return control<QComboBox>("ComboBox_Url"); }
    QPlainTextEdit *resultArea() const { return control<QPlainTextEdit>("Memo1"); }

    std::unique_ptr<TForm1> m_form;
    // Filled by the callback that makeWindow gives the form, in order of opening and with repeats
    // kept.
    QStringList m_openedUrls;
};

void WindowLookupTest::initTestCase() { PrepareApplication(); }

void WindowLookupTest::cleanup()
{
    // Runs after each test function and each data row, failed ones too. The server is a local of
    // the test, so the window outlives it until this point.
    m_form.reset();
    m_openedUrls.clear();
}

void WindowLookupTest::makeWindow(const std::u16string &base, lookups::LocalDateTime clock)
{
    // With one base for all three, every request reaches the same server, and only the path tells
    // which site was meant.
    lookups::Endpoints endpoints{base, base, base};
    // The clock is captured by value because the parameter is gone once makeWindow returns, while
    // the form keeps the callback. The URL callback only records, so no browser opens.
    m_form = std::make_unique<TForm1>(
        endpoints, [clock] { return clock; }, [this](const QString &url) { m_openedUrls << url; });
    m_form->show();
    // On failure QVERIFY returns from makeWindow only; the calling test carries on, already marked
    // as failed.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void WindowLookupTest::queryShowsSixLinesOnce()
{
    LoopbackServer server(WholeAnswer(HttpAnswer("200 OK", LocationJson)));
    makeWindow(server.BaseUrl());
    addressField()->setEditText(QStringLiteral("1. 2.3 .4"));
    resultArea()->setPlainText(QStringLiteral("typed by the user"));

    click("Button3");
    QCOMPARE(resultArea()->toPlainText(), LocationLines);
    // A second query replaces the six lines instead of adding six more, and it sends a request of
    // its own.
    click("Button3");
    QCOMPARE(resultArea()->toPlainText(), LocationLines);

    const auto heads = server.ReceivedHeads();
    QCOMPARE(heads.size(), std::size_t{2});
    QVERIFY(heads[0].starts_with("GET /service/getIpInfo.php?ip=1.2.3.4 HTTP/1.1\r\n"));
    QCOMPARE(addressField()->currentText(), QStringLiteral("1. 2.3 .4"));
    QCOMPARE(addressField()->count(), 0);
    // The caret ends on the empty last line.
    QCOMPARE(resultArea()->textCursor().position(), LocationLines.size());
}

// Three outcomes are told apart: a failed lookup or an answer without data keeps the old text,
// data that cannot fill the lines empties the area, and full data replaces it.
void WindowLookupTest::queryOutcomes_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("shown");
    const QString earlier = QStringLiteral("earlier result\n");
    QTest::newRow("no data member keeps the result")
        << QByteArray::fromStdString(HttpAnswer("200 OK", R"({"code":1})")) << earlier;
    QTest::newRow("not json keeps the result")
        << QByteArray::fromStdString(HttpAnswer("200 OK", "<html>busy</html>")) << earlier;
    QTest::newRow("too few items empties the area")
        << QByteArray::fromStdString(HttpAnswer("200 OK", R"({"code":0,"data":{"country":"X"}})")) << QString();
    QTest::newRow("data as a string empties the area")
        << QByteArray::fromStdString(HttpAnswer("200 OK", R"({"data":"invaild ip"})")) << QString();
    // The body is a valid location, so only the status can be what keeps it from being shown.
    QTest::newRow("not found keeps the result")
        << QByteArray::fromStdString(HttpAnswer("404 Not Found", LocationJson)) << earlier;
    QTest::newRow("redirect keeps the result")
        << QByteArray::fromStdString("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n")
        << earlier;
    QTest::newRow("no content keeps the result")
        << QByteArray::fromStdString("HTTP/1.1 204 No Content\r\n\r\n") << earlier;
    // The Chinese area name would come out garbled under another encoding, so this row fails if
    // the default changes.
    QTest::newRow("json without a charset is utf-8")
        << QByteArray::fromStdString(HttpAnswer("200 OK", LocationJson, "application/json")) << LocationLines;
}

void WindowLookupTest::queryOutcomes()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, shown);
    LoopbackServer server(WholeAnswer(answer.toStdString()));
    makeWindow(server.BaseUrl());
    addressField()->setEditText(QStringLiteral("192.0.2.7"));
    // Has to equal the text named earlier in the data function, or the rows that keep the result
    // fail.
    resultArea()->setPlainText(QStringLiteral("earlier result\n"));

    click("Button3");
    QCOMPARE(resultArea()->toPlainText(), shown);
    // Exactly one request means that the redirect is not followed and that no failed answer is
    // retried.
    QCOMPARE(server.ReceivedHeads().size(), std::size_t{1});
    QCOMPARE(addressField()->currentText(), QStringLiteral("192.0.2.7"));
}

void WindowLookupTest::queryWithRefusedPortKeepsResult()
{
    // Unlike the rows of queryOutcomes, there is no HTTP answer at all here; the connection itself
    // fails.
    const DeadLoopbackPort dead;
    makeWindow(dead.BaseUrl());
    addressField()->setEditText(QStringLiteral("192.0.2.7"));
    resultArea()->setPlainText(QStringLiteral("earlier result\n"));
    click("Button3");
    QCOMPARE(resultArea()->toPlainText(), QStringLiteral("earlier result\n"));
}

void WindowLookupTest::emptyFieldAsksForAnAddress()
{
    LoopbackServer server(WholeAnswer(HttpAnswer("200 OK", LocationJson)));
    makeWindow(server.BaseUrl());
    QString shownText;
    // The message box runs its own event loop and holds up the click until it is closed. The timer
    // is therefore set beforehand and fires inside that loop; without a box, shownText stays empty
    // and the comparison fails.
    QTimer::singleShot(0, [&shownText] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shownText = box->text();
            box->accept();
        }
    });
    click("Button3");
    QCOMPARE(shownText, QStringLiteral("请输入要查询的IP地址."));
    QVERIFY(server.ReceivedHeads().empty());
    QCOMPARE(resultArea()->toPlainText(), QString());
}

// Three spaces count as input, so no message box holds up the click, yet they are removed for the
// request, which ends in a bare "ip=".
void WindowLookupTest::spacesOnlyFieldIsSent()
{
    LoopbackServer server(WholeAnswer(HttpAnswer("200 OK", LocationJson)));
    makeWindow(server.BaseUrl());
    addressField()->setEditText(QStringLiteral("   "));
    click("Button3");
    const auto heads = server.ReceivedHeads();
    QCOMPARE(heads.size(), std::size_t{1});
    QVERIFY(heads[0].starts_with("GET /service/getIpInfo.php?ip= HTTP/1.1\r\n"));
    QCOMPARE(resultArea()->toPlainText(), LocationLines);
}

void WindowLookupTest::enterInFieldStartsNoQuery()
{
    LoopbackServer server(WholeAnswer(HttpAnswer("200 OK", LocationJson)));
    makeWindow(server.BaseUrl());
    addressField()->setFocus();
    QTest::keyClicks(addressField(), QStringLiteral("8.8.8.8"));
    QTest::keyClick(addressField(), Qt::Key_Return);
    // Gives a query started through the event loop time to reach the server before the check that
    // none did.
    QTest::qWait(50);
    QVERIFY(server.ReceivedHeads().empty());
    QCOMPARE(resultArea()->toPlainText(), QString());
    // An editable QComboBox by default adds the typed text to its list on Enter; the count shows
    // that this one does not.
    QCOMPARE(addressField()->count(), 0);
}

// Date and time are joined as 14 digits on a 24-hour clock, each part padded with zeros: hour 15
// on 1 January 2017 gives 20170101150000.
void WindowLookupTest::echoUrlCarriesTheClock_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<QByteArray>("requestLine");
    QTest::newRow("midnight on new year") << 0 << QByteArray("GET /ip.asp?t=20170101000000 HTTP/1.1\r\n");
    QTest::newRow("three in the afternoon") << 15 << QByteArray("GET /ip.asp?t=20170101150000 HTTP/1.1\r\n");
}

void WindowLookupTest::echoUrlCarriesTheClock()
{
    QFETCH(int, hour);
    QFETCH(QByteArray, requestLine);
    LoopbackServer server(WholeAnswer(HttpAnswer("200 OK", "203.0.113.7", "text/plain")));
    makeWindow(server.BaseUrl(), {2017, 1, 1, hour, 0, 0});
    click("Button5");
    click("Button5");
    const auto heads = server.ReceivedHeads();
    // The clock stands still, so both clicks ask for the same URL, and the second must still reach
    // the server and not be met from a cache.
    QCOMPARE(heads.size(), std::size_t{2});
    for (const std::string &head : heads)
        QVERIFY2(head.starts_with(requestLine.toStdString()), head.c_str());
}

void WindowLookupTest::publicAddressFillsField_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("field");
    // Must match the text that publicAddressFillsField puts into the field before the click.
    const QString kept = QStringLiteral("1.1.1.1");
    QTest::newRow("plain address") << QByteArray::fromStdString(HttpAnswer("200 OK", "203.0.113.7", "text/plain"))
                                   << "203.0.113.7";
    // The body goes into the field untrimmed: the leading space and the line break both survive.
    QTest::newRow("line break kept") << QByteArray::fromStdString(
                                            HttpAnswer("200 OK", " 203.0.113.7\r\n", "text/plain"))
                                     << " 203.0.113.7\r\n";
    // The answer is not checked for being an address; any non-empty body of a 200 answer within
    // the size limit is taken.
    QTest::newRow("a word all the same") << QByteArray::fromStdString(HttpAnswer("200 OK", "busy", "text/plain"))
                                         << "busy";
    QTest::newRow("empty answer") << QByteArray::fromStdString(HttpAnswer("200 OK", "", "text/plain")) << kept;
    QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << kept;
    // The three body bytes "1.2" must not land in the field, and the single request checked later
    // shows that /x is not fetched.
    QTest::newRow("redirect") << QByteArray("HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 3\r\n\r\n1.2")
                              << kept;
    QTest::newRow("not found") << QByteArray::fromStdString(HttpAnswer("404 Not Found", "9.9.9.9")) << kept;
    QTest::newRow("server error") << QByteArray::fromStdString(HttpAnswer("500 Oops", "9.9.9.9")) << kept;
    // No address is this long: a larger answer fails the lookup before the field has to lay it out.
    const std::string longest(lookups::EchoRequestLimits.maxBodyBytes, '7');
    // The limit is inclusive: a body of exactly maxBodyBytes is taken, one byte more is refused.
    // The row names give the size as fixed text and do not follow the constant.
    QTest::newRow("64 KiB taken") << QByteArray::fromStdString(HttpAnswer("200 OK", longest, "text/plain"))
                                  << QString::fromStdString(longest);
    QTest::newRow("64 KiB and a byte refused")
        << QByteArray::fromStdString(HttpAnswer("200 OK", longest + "7", "text/plain")) << kept;
}

void WindowLookupTest::publicAddressFillsField()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, field);
    LoopbackServer server(WholeAnswer(answer.toStdString()));
    makeWindow(server.BaseUrl());
    addressField()->setEditText(QStringLiteral("1.1.1.1"));
    resultArea()->setPlainText(QStringLiteral("earlier result\n"));

    click("Button5");
    QCOMPARE(addressField()->currentText(), field);
    QCOMPARE(addressField()->count(), 0);
    // This button writes to the address field only, so an earlier query result stays in view.
    QCOMPARE(resultArea()->toPlainText(), QStringLiteral("earlier result\n"));
    QCOMPARE(server.ReceivedHeads().size(), std::size_t{1});
}

void WindowLookupTest::publicAddressWithRefusedPortKeepsField()
{
    const DeadLoopbackPort dead;
    makeWindow(dead.BaseUrl());
    addressField()->setEditText(QStringLiteral("1.1.1.1"));
    click("Button5");
    QCOMPARE(addressField()->currentText(), QStringLiteral("1.1.1.1"));
}

// The version is appended straight after "norvatel" with no separator. It is OwnVersion until the
// test fills Edit_SoftVer, whose text then takes its place in the URL, while the window title
// keeps OwnVersion.
void WindowLookupTest::updatePageOpensVersionUrl()
{
    const DeadLoopbackPort dead;
    makeWindow(dead.BaseUrl());
    click("Button2");
    click("Button2");
    control<QLineEdit>("Edit_SoftVer")->setText(QStringLiteral("2.00.20170101"));
    click("Button2");
    const QString page = QString::fromStdU16String(dead.BaseUrl()) + QStringLiteral("/?v=norvatel");
    const QString version = QString::fromStdString(OwnVersion);
    QCOMPARE(m_openedUrls, (QStringList{page + version, page + version, page + "2.00.20170101"}));
    QCOMPARE(m_form->windowTitle(), "Quellory" + version);
}

QTEST_MAIN(WindowLookupTest)
#include "windowlookups_test.moc"
