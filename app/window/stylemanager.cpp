#include "stylemanager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace StyleManager {

namespace {

// A stored style is a JSON description: its name, the base widget style, the
// palette colours by role and the file of its style sheet beside it.
std::optional<QJsonObject> FindStyle(const QString &name, const QString &stylesDir)
{
    const QDir dir(stylesDir);
    // Picked by suffix rather than by a name filter: a filter is a regular expression,
    // and compiling one costs the start of the program more than this whole search.
    for (const QString &entry : dir.entryList(QDir::Files, QDir::Name)) {
        if (!entry.endsWith(QLatin1String(".json")))
            continue;
        QFile file(dir.filePath(entry));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject style = QJsonDocument::fromJson(file.readAll()).object();
        if (style.value(QStringLiteral("name")).toString().compare(name, Qt::CaseInsensitive) == 0)
            return style;
    }
    return std::nullopt;
}

QPalette PaletteOf(const QJsonObject &colours, const QPalette &base)
{
    static const std::pair<const char *, QPalette::ColorRole> roles[] = {
        {"window", QPalette::Window},
        {"windowText", QPalette::WindowText},
        {"base", QPalette::Base},
        {"alternateBase", QPalette::AlternateBase},
        {"text", QPalette::Text},
        {"button", QPalette::Button},
        {"buttonText", QPalette::ButtonText},
        {"highlight", QPalette::Highlight},
        {"highlightedText", QPalette::HighlightedText},
        {"light", QPalette::Light},
        {"midlight", QPalette::Midlight},
        {"mid", QPalette::Mid},
        {"dark", QPalette::Dark},
        {"shadow", QPalette::Shadow},
        {"toolTipBase", QPalette::ToolTipBase},
        {"toolTipText", QPalette::ToolTipText},
        {"placeholderText", QPalette::PlaceholderText},
        {"link", QPalette::Link},
    };
    QPalette palette = base;
    for (const auto &[key, role] : roles) {
        const QString colour = colours.value(QLatin1String(key)).toString();
        if (!colour.isEmpty())
            palette.setColor(role, QColor(colour));
    }
    return palette;
}

void Apply(const QJsonObject &style, const QString &stylesDir)
{
    QApplication::setStyle(QStyleFactory::create(style.value(QStringLiteral("widgetStyle")).toString()));
    QApplication::setPalette(
        PaletteOf(style.value(QStringLiteral("palette")).toObject(), QApplication::style()->standardPalette()));
    QFile sheet(QDir(stylesDir).filePath(style.value(QStringLiteral("styleSheet")).toString()));
    if (sheet.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

} // namespace

bool TrySetStyle(const QString &name, bool showErrorBox, const QString &stylesDir)
{
    if (const auto style = FindStyle(name, stylesDir)) {
        Apply(*style, stylesDir);
        return true;
    }
    if (showErrorBox) {
        QMessageBox box(QMessageBox::Critical, QString(), QStringLiteral("Style '%1' not found").arg(name),
                        QMessageBox::Close);
        box.exec();
    }
    return false;
}

} // namespace StyleManager
