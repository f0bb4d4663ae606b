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

    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 72, 96, 128})
        icon.addFile(QStringLiteral(":/icons/quellory-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
}
