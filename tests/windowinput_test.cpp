/*
 * Sets or pastes text into the address field, clicks Button3 and compares what a loopback server
 * received after "ip=". ASCII passes unchanged except for spaces, which are dropped, and each
 * UTF-16 unit above 0x7F becomes one "?". Text holding NUL, CR or LF must cause no connection. The
 * field has to keep its text throughout the query.
 */
#include "locationservice.h"
#include "lookupwindow.h"
#include "loopbackserver.h"
#include "startup.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

namespace {

const QString EarlierResult = QStringLiteral("earlier result\n");
const std::string RequestLinePrefix = "GET /service/getIpInfo.php?ip=";

QByteArray SentAddress(const std::string &head)
{
    // For "1.2" the prefix takes 30 characters and end is 33, so three characters are cut out.
    const std::size_t end = head.find(" HTTP/1.1\r\n");
    // The placeholder matches no expected address, so a malformed head fails the comparison that
    // follows.
    if (!head.starts_with(RequestLinePrefix) || end == std::string::npos)
        return QByteArrayLiteral("(no request line)");
    return QByteArray::fromStdString(head.substr(RequestLinePrefix.size(), end - RequestLinePrefix.size()));
}

} // namespace

// Text that typing cannot enter, pasted or set into the address field: the query sends it as the
// request convention says, or sends nothing, and the window stays whole.
class WindowInputTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fieldTextGoesOutAsItStands_data();
    void fieldTextGoesOutAsItStands();
    void pastedMegabyteGoesOutWhole();
};

void WindowInputTest::initTestCase() { PrepareApplication(); }

void WindowInputTest::fieldTextGoesOutAsItStands_data()
{
    QTest::addColumn<QString>("field");
    // What follows "ip=" on the wire; null when no connection may be made at all.
    QTest::addColumn<QByteArray>("sentAddress");

    QString controls;
    // Collects 29 characters from 0x01 to 0x1F, and 0x7F below makes 30. CR and LF are left out
    // because they stop the query, as their own rows show.
    for (char16_t c = 1; c < 0x20; ++c) {
        if (c != u'\r' && c != u'\n')
            controls += QChar(c);
    }
    controls += QChar(0x7F);

    QTest::newRow("tab") << QStringLiteral("1.2\t3.4") << QByteArray("1.2\t3.4");
    QTest::newRow("escape") << QStringLiteral("\x1b[2J1.2") << QByteArray("\x1b[2J1.2");
    QTest::newRow("every other control") << controls << controls.toLatin1();
    // Only U+0020 is dropped. The tab stays, and the no-break and ideographic spaces become "?"
    // like other text beyond ASCII.
    QTest::newRow("only spaces dropped") << QStringLiteral(" 1 .\t2\u00A0\u3000") << QByteArray("1.\t2??");
    // A default-constructed QByteArray is null, which selects the no-connection branch;
    // QByteArray("") would be empty but not null.
    QTest::newRow("NUL") << QStringLiteral("1.2") + QChar(0) + QStringLiteral("3.4") << QByteArray();
    QTest::newRow("CR LF") << QStringLiteral("1.2\r\nHost: elsewhere") << QByteArray();
    QTest::newRow("lone LF") << QStringLiteral("1.2.3.4\n") << QByteArray();
    QTest::newRow("lone CR") << QStringLiteral("\r1.2.3.4") << QByteArray();
    QTest::newRow("full-width digits") << QStringLiteral("１２３．４") << QByteArray("?????");
    QTest::newRow("Chinese") << QStringLiteral("北京 1.2") << QByteArray("??1.2");
    QTest::newRow("Latin-1 letter") << QStringLiteral("1.2\u00E9") << QByteArray("1.2?");
    QTest::newRow("first beyond ASCII") << QString(QChar(0x80)) << QByteArray("?");
    // This one character takes two UTF-16 units, hence two question marks.
    QTest::newRow("surrogate pair") << QStringLiteral("\U0001F600") << QByteArray("??");
    QTest::newRow("lone surrogate") << QString(QChar(0xDC00)) << QByteArray("?");
}

void WindowInputTest::fieldTextGoesOutAsItStands()
{
    QFETCH(QString, field);
    QFETCH(QByteArray, sentAddress);
    LoopbackServer server(WholeAnswer(LengthFramedAnswer(LocationServiceJson)));
    LookupWindow window(server.BaseUrl(), server.BaseUrl());
    QVERIFY(window.Show());
    window.AddressField().setEditText(field);
    window.ResultArea().setPlainText(EarlierResult);

    window.Click("Button3");
    // Compared before the branch below, which overwrites the field.
    QCOMPARE(window.AddressField().currentText(), field);
    if (sentAddress.isNull()) {
        QCOMPARE(window.ResultArea().toPlainText(), EarlierResult);
        // The server takes one connection after the other: when a query that follows has been
        // heard, any connection made before it would have been heard first.
        window.AddressField().setEditText(QStringLiteral("192.0.2.7"));
        window.Click("Button3");
        const auto heads = server.ReceivedHeads();
        QCOMPARE(heads.size(), std::size_t{1});
        QCOMPARE(SentAddress(heads[0]), QByteArray("192.0.2.7"));
        return;
    }
    const auto heads = server.ReceivedHeads();
    QCOMPARE(heads.size(), std::size_t{1});
    QCOMPARE(SentAddress(heads[0]), sentAddress);
    QCOMPARE(window.ResultArea().toPlainText(), LocationServiceLines);
}

void WindowInputTest::pastedMegabyteGoesOutWhole()
{
    QString pasted;
    for (int i = 0; pasted.size() < (1 << 20); ++i)
        pasted += QStringLiteral("203.0.%1.%2 ").arg(i / 256 % 256).arg(i % 256);
    // The last piece may overshoot, so the text is cut to exactly 1048576 characters.
    pasted.truncate(1 << 20);
    // The text is pure ASCII, so the conversion loses nothing and only the spaces have to go.
    QByteArray expected = pasted.toLatin1();
    expected.replace(" ", "");

    LoopbackServer server(WholeAnswer(LengthFramedAnswer(LocationServiceJson)));
    LookupWindow window(server.BaseUrl(), server.BaseUrl());
    QVERIFY(window.Show());
    QApplication::clipboard()->setText(pasted);
    // Shift+Insert pastes through the line edit's own key handling, which setEditText would
    // bypass.
    QTest::keyClick(window.AddressField().lineEdit(), Qt::Key_Insert, Qt::ShiftModifier);
    // A QLineEdit holds 32767 characters by default, so this fails if the field keeps that limit.
    // Comparing sizes first reports a cut as two numbers.
    QCOMPARE(window.AddressField().currentText().size(), pasted.size());
    // QVERIFY on a plain comparison keeps the megabyte of text out of a failure message.
    QVERIFY(window.AddressField().currentText() == pasted);

    window.Click("Button3");
    const auto heads = server.ReceivedHeads();
    QCOMPARE(heads.size(), std::size_t{1});
    QVERIFY(SentAddress(heads[0]) == expected);
    QCOMPARE(window.ResultArea().toPlainText(), LocationServiceLines);
    QVERIFY(window.AddressField().currentText() == pasted);
}

QTEST_MAIN(WindowInputTest)
#include "windowinput_test.moc"
