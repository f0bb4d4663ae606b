#pragma once

#include <QApplication>

#include <memory>

// What the desktop offers the window, read before the application object exists.
struct DisplaySession
{
    bool waylandDisplay = false;        // a Wayland compositor is at hand
    bool xDisplay = false;              // an X server is at hand: XWayland, on a Wayland desktop
    bool serverSideDecorations = false; // the compositor draws the title bars of Wayland windows
    bool platformGiven = false;         // the user, or the compositor that started us, chose already
};

// The Qt platform plugin the window asks for, or empty to leave the choice to Qt.
//
// Where Qt draws the title bar of a Wayland window itself, it offers maximise and resizing whatever
// the window's flags say. So native Wayland is taken only where the compositor draws title bars;
// otherwise XWayland, whose window manager honours a fixed size, when there is one.
QByteArray ChoosePlatform(const DisplaySession &session);

// Whether the arguments name a platform as Qt reads them: "-platform NAME" or "--platform NAME".
bool PlatformOnCommandLine(int argc, const char *const argv[]);

// The application of the window, on the platform ChoosePlatform() picks for this session.
std::unique_ptr<QApplication> MakeWindowApplication(int &argc, char *argv[]);
