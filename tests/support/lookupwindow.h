#pragma once

#include "unit1.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QString>

#include <string>

// The result area after a query of the tests' geolocation service (LocationServiceJson).
inline const QString LocationServiceLines = QStringLiteral("Examplia\nEast\nNorth\nRiverton\nNetCo\n192.0.2.7\n");

// The main window with its location query and public address lookup pointed at the tests' own
// servers. Its clock stands still and it opens no browser.
class LookupWindow
{
public:
    LookupWindow(const std::u16string &locationBase, const std::u16string &echoBase,
                 const lookups::LookupLimits &limits = {});

    // Shows the window; false when it never came up on the screen.
    bool Show();

    // Presses the button with the mouse and returns when its handler has run.
    void Click(const char *button);

    QComboBox &AddressField() const;
    QPlainTextEdit &ResultArea() const;

private:
    TForm1 m_form;
};
