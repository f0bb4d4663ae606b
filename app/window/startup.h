#pragma once

#include <QString>

// The application's title: the caption of its message boxes.
inline const QString ApplicationTitle = QStringLiteral("Quellory");

// Readies the application before its main window exists: the "Tablet Light"
// style (reported and skipped when missing), the title, the desktop entry and the icon.
void PrepareApplication();
