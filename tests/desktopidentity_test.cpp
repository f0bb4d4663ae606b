#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The name the program gives the desktop for its windows is the name of the desktop entry that
// cmake --install puts in place.
class DesktopIdentityTest : public QObject
{
    Q_OBJECT

private slots:
    void desktopFileNameIsTheInstalledEntry();
};

void DesktopIdentityTest::desktopFileNameIsTheInstalledEntry()
{
    PrepareApplication();
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    install.start(QStringLiteral(CMAKE_COMMAND),
                  {"--install", QStringLiteral(BUILD_DIR), "--component", "program", "--prefix", prefix.path()});
    QVERIFY(install.waitForFinished(120'000));
    QCOMPARE(install.exitCode(), 0);

    const QStringList entries =
        QDir(prefix.filePath(QStringLiteral("share/applications"))).entryList({"*.desktop"}, QDir::Files);
    QCOMPARE(entries, QStringList{QGuiApplication::desktopFileName() + QStringLiteral(".desktop")});
}

QTEST_MAIN(DesktopIdentityTest)
#include "desktopidentity_test.moc"
