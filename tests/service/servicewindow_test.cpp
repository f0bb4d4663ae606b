/*
 * Drives a real main window by mouse clicks against one running service process. The process is
 * started once before the tests and has to end with status 0 after them, while each test gets a
 * window of its own, so no typed address or result text carries over. The callback given to the
 * window records the URLs it is asked to open, and the update test then fetches the recorded one
 * itself.
 */
#include "formcontrol.h"
#include "ownversion.h"
#include "serviceprocess.h"
#include "startup.h"
#include "unit1.h"
#include "webrequest.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

// The main window with all three of its sites pointed at the service on its real data.
class ServiceWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void ownAddressThenQuery();
    void queryOfATypedAddress();
    void queryOfNoAddressEmptiesTheResult();
    void updateButtonOpensThePageOfThisVersion();

private:
    // The tests read the fields right after a click, so they count on the button's work being
    // finished when mouseClick returns.
    void click(const char *button) { QTest::mouseClick(FormControl<QPushButton>(*m_form, button), Qt::LeftButton); }
    QComboBox *addressField() const { return FormControl<QComboBox>(*m_form, "ComboBox_Url"); }
    QPlainTextEdit *resultArea() const { return FormControl<QPlainTextEdit>(*m_form, "Memo1"); }

    std::unique_ptr<ServiceProcess> m_service;
    // Declared after m_service, so it is destroyed first and a window never outlives the service
    // it points at.
    std::unique_ptr<TForm1> m_form;
    QStringList m_openedUrls;
};

void ServiceWindowTest::initTestCase()
{
    PrepareApplication();
    m_service = std::make_unique<ServiceProcess>();
}

void ServiceWindowTest::init()
{
    const std::u16string base = m_service->BaseUrl();
    m_form = std::make_unique<TForm1>(lookups::Endpoints{base, base, base}, lookups::LocalNow,
                                      [this](const QString &url) { m_openedUrls << url; });
    m_form->show();
    // Clicks are sent to the window on the screen, so the test does not begin before it is
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void ServiceWindowTest::cleanup()
{
    // The window goes before the list is cleared, since its callback writes to that list.
    m_form.reset();
    m_openedUrls.clear();
}

void ServiceWindowTest::cleanupTestCase() { QCOMPARE(m_service->Stop(), 0); }

void ServiceWindowTest::ownAddressThenQuery()
{
    click("Button5");
    QCOMPARE(addressField()->currentText(), QStringLiteral("127.0.0.1"));
    click("Button3");
    // The data's own words for the loopback range; it knows no country, area or region there.
    QCOMPARE(resultArea()->toPlainText(), QStringLiteral("\n\n\n内网IP\n内网IP\n127.0.0.1\n"));
}

void ServiceWindowTest::queryOfATypedAddress()
{
    addressField()->setEditText(QStringLiteral("202.96.128.86"));
    click("Button3");
    QCOMPARE(resultArea()->toPlainText(), QStringLiteral("中国\n华南\n广东省\n广州市\n电信\n202.96.128.86\n"));
}

void ServiceWindowTest::queryOfNoAddressEmptiesTheResult()
{
    // Text is put there first, so that an empty area after the click shows that the query cleared
    // it and not that nothing was ever written.
    resultArea()->setPlainText(QStringLiteral("earlier result\n"));
    // Three numbers instead of four: not a complete dotted IPv4 address.
    addressField()->setEditText(QStringLiteral("1.2.3"));
    click("Button3");
    QCOMPARE(resultArea()->toPlainText(), QString());
}

void ServiceWindowTest::updateButtonOpensThePageOfThisVersion()
{
    click("Button2");
    // A failed QCOMPARE leaves the test function, so front() below is not reached with an empty
    // list.
    QCOMPARE(m_openedUrls.size(), 1);
    const QString expectedUrl =
        QString::fromStdU16String(m_service->BaseUrl()) + "/?v=" + QString::fromStdString(OwnProductVersion);
    QCOMPARE(m_openedUrls.front(), expectedUrl);
    const std::optional<std::u16string> page =
        lookups::TextOf(lookups::FetchText(expectedUrl.toStdU16String(), lookups::BrowserUserAgent));
    // Leaves the test when no text came back, before the optional is dereferenced.
    QVERIFY(page);
    QVERIFY(page->find(u"<b>norvatel" + OwnVersionUtf16 + u"</b> 已是最新版本") != std::u16string::npos);
}

QTEST_MAIN(ServiceWindowTest)
#include "servicewindow_test.moc"
