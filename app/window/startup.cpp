#include "startup.h"

#include "stylemanager.h"

#include <QApplication>
#include <QIcon>

void PrepareApplication()
{
    // The resources live in a static library: nothing else would pull them in.
    Q_INIT_RESOURCE(resources);
    StyleManager::TrySetStyle(QStringLiteral("Tablet Light"), true);
    // The display name stays unset: Qt would append it to every window title.
    QCoreApplication::setApplicationName(ApplicationTitle);
    // A Wayland compositor matches the window to the installed desktop entry, and its icon, by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.quellory.Quellory"));

    // Window managers take the window icon for title bars and task switchers, at 48 pixels at most;
    // every size given is decoded at start, and menus and docks take the installed icons instead.
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/quellory-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
}
