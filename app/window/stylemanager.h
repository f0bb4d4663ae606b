#pragma once

#include <QString>

// Finds the visual styles stored in the program by the name each carries and
// applies one to every window of the application.
namespace StyleManager {

// Where the program's own styles are stored.
inline const QString StoredStylesDir = QStringLiteral(":/styles");

// Applies the stored style called name (compared without regard to case) and
// answers true; answers false when none has that name, after showing
// "Style '<name>' not found" when showErrorBox is set.
bool TrySetStyle(const QString &name, bool showErrorBox, const QString &stylesDir = StoredStylesDir);

} // namespace StyleManager
