/*
 * Checks the name and description that Qt's accessibility layer reports for eight controls of
 * TForm1. One form is built and shown in initTestCase, shared by the tests through m_form and
 * destroyed in cleanupTestCase. The table-driven test looks up one control per row, while the last
 * test follows the relation from the address field to its label.
 */
#include "formcontrol.h"
#include "loopbackserver.h"
#include "startup.h"
#include "unit1.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>

#include <memory>

// What a screen reader is told about the window's controls.
class WindowAccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void controlTexts_data();
    void controlTexts();
    void addressFieldIsLabelled();

private:
    QAccessibleInterface *accessible(const char *name) const
    {
        // Qt owns the returned interface, so callers must not delete it.
        return QAccessible::queryAccessibleInterface(FormControl<QWidget>(*m_form, name));
    }

    // Declared before m_form, so it outlives the form even if cleanupTestCase has not run.
    const DeadLoopbackPort m_deadPort; // every site the window could reach refuses
    std::unique_ptr<TForm1> m_form;
};

void WindowAccessibilityTest::initTestCase()
{
    PrepareApplication();
    const std::u16string nowhere = m_deadPort.BaseUrl();
    m_form = std::make_unique<TForm1>(lookups::Endpoints{nowhere, nowhere, nowhere});
    m_form->show();
    // If the window is not exposed in time, Qt Test skips the test functions.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void WindowAccessibilityTest::cleanupTestCase() { m_form.reset(); }

void WindowAccessibilityTest::controlTexts_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    // An empty description is compared too, so a control that gains one fails its row.
    QTest::newRow("address field") << "ComboBox_Url"
                                   << "IP地址"
                                   << "";
    QTest::newRow("result area") << "Memo1"
                                 << "查询结果"
                                 << "";
    QTest::newRow("download code") << "Image1"
                                   << "手机版下载二维码"
                                   << "用手机浏览器扫描二维码，即可下载安装手机安卓版";
    QTest::newRow("exit") << "Button1"
                          << "退出"
                          << "关闭窗口，退出程序";
    QTest::newRow("update") << "Button2"
                            << "软件更新"
                            << "在浏览器中打开软件更新页面";
    QTest::newRow("query") << "Button3"
                           << "查询"
                           << "";
    QTest::newRow("clear") << "Button4"
                           << "清空"
                           << "";
    QTest::newRow("own address") << "Button5"
                                 << "本机IP"
                                 << "";
}

void WindowAccessibilityTest::controlTexts()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    // The temporary from toLatin1 lives until the full expression ends, so the pointer stays valid
    // throughout the lookup.
    QAccessibleInterface *const interface = accessible(control.toLatin1().constData());
    QVERIFY(interface);
    QCOMPARE(interface->text(QAccessible::Name), name);
    QCOMPARE(interface->text(QAccessible::Description), description);
}

// Screen readers on Linux take the field's name from the label that names it, once it holds text.
void WindowAccessibilityTest::addressFieldIsLabelled()
{
    // Each pair holds the related object's interface first and the relation second. The size is
    // checked before first(), which needs a non-empty list.
    const auto labels = accessible("ComboBox_Url")->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first().first->object(), FormControl<QLabel>(*m_form, "Label2"));
    QCOMPARE(labels.first().first->text(QAccessible::Name), QStringLiteral("IP地址"));
}

QTEST_MAIN(WindowAccessibilityTest)
#include "windowaccessibility_test.moc"
