/*
 * Drives the real main form for tests, with both lookups sent to the given base addresses. The
 * input and output controls are found by their designer names in the form.
 */
#include "lookupwindow.h"

#include "formcontrol.h"

#include <QPushButton>
#include <QTest>

namespace {

lookups::Endpoints ServerEndpoints(const std::u16string &locationBase, const std::u16string &echoBase)
{
    lookups::Endpoints endpoints;
    endpoints.location = locationBase;
    endpoints.echo = echoBase;
    return endpoints;
}

} // namespace

LookupWindow::LookupWindow(const std::u16string &locationBase, const std::u16string &echoBase,
                           const lookups::LookupLimits &limits)
    : m_form(
          ServerEndpoints(locationBase, echoBase), [] { return lookups::LocalDateTime{2017, 1, 1, 0, 0, 0}; },
          [](const QString &) {}, limits)
{
}

bool LookupWindow::Show()
{
    m_form.show();
    // A shown window is not yet on the screen; this runs the event loop until it is, or until Qt's
    // default wait runs out.
    return QTest::qWaitForWindowExposed(&m_form);
}

void LookupWindow::Click(const char *button)
{
    QTest::mouseClick(FormControl<QPushButton>(m_form, button), Qt::LeftButton);
}

QComboBox &LookupWindow::AddressField() const { return *FormControl<QComboBox>(m_form, "ComboBox_Url"); }

QPlainTextEdit &LookupWindow::ResultArea() const { return *FormControl<QPlainTextEdit>(m_form, "Memo1"); }
