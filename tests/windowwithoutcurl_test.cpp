#include "locationservice.h"
#include "lookupwindow.h"
#include "loopbackserver.h"
#include "startup.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <unistd.h>

// Run with only a libcurl that is too old on the library path (libcurl.so.4 and
// libcurl-gnutls.so.4, both 7.84.0): every lookup fails, the window shows nothing of it, and standard
// error gets one line that says what is needed.
class WindowWithoutCurlTest : public QObject
{
    Q_OBJECT

private slots:
    void lookupsFailQuietlyWithOneLine();
};

void WindowWithoutCurlTest::lookupsFailQuietlyWithOneLine()
{
    PrepareApplication();
    QTemporaryFile errors;
    QVERIFY(errors.open());
    const int savedErrors = dup(STDERR_FILENO);
    dup2(errors.handle(), STDERR_FILENO);

    // Any box that comes up is noted and closed, so that the test goes on to fail.
    QStringList boxes;
    QTimer boxWatch;
    connect(&boxWatch, &QTimer::timeout, [&boxes] {
        if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            boxes << box->windowTitle();
            box->reject();
        }
    });
    boxWatch.start(20);

    const QString earlierResult = QStringLiteral("earlier result\n");
    LoopbackServer server(WholeAnswer(LengthFramedAnswer(LocationServiceJson)));
    LookupWindow window(server.BaseUrl(), server.BaseUrl());
    QVERIFY(window.Show());
    window.AddressField().setEditText(QStringLiteral("192.0.2.7"));
    window.ResultArea().setPlainText(earlierResult);
    for (const char *button : {"Button3", "Button5", "Button3"})
        window.Click(button);

    fflush(stderr);
    dup2(savedErrors, STDERR_FILENO);
    close(savedErrors);

    QCOMPARE(window.ResultArea().toPlainText(), earlierResult);
    QCOMPARE(window.AddressField().currentText(), QStringLiteral("192.0.2.7"));
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u", ")));
    QCOMPARE(server.ReceivedHeads().size(), std::size_t{0});

    QFile written(errors.fileName());
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(written.readAll()).split(u'\n').filter(QStringLiteral("quellory:"));
    QCOMPARE(lines, QStringList{QStringLiteral("quellory: libcurl 7.85.0 or newer is needed for lookups; "
                                               "libcurl-gnutls.so.4 is version 7.84.0")});
}

QTEST_MAIN(WindowWithoutCurlTest)
#include "windowwithoutcurl_test.moc"
