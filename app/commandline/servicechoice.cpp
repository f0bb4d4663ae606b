#include "servicechoice.h"

#include "serviceaddress.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString SettingsKey = QStringLiteral("service");
const QString EnvironmentVariable = QStringLiteral("QUELLORY_SERVICE");

// The address of a source, or the phrase that says what is wrong with it.
struct SourceAddress
{
    std::optional<lookups::Endpoints> endpoints;
    QString problem;
};

SourceAddress Parse(const QString &text)
{
    const lookups::ServiceAddress address = lookups::ParseServiceAddress(text.toStdU16String());
    if (address.base.empty())
        return {std::nullopt,
                QStringLiteral("the service address \"%1\" %2").arg(text, QString::fromStdString(address.problem))};
    return {lookups::EndpointsUnder(address.base), {}};
}

// The file's address; nothing with no problem when the file or its key is missing.
SourceAddress ReadSettingsFile(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return {};
    if (!file.isFile() || !file.isReadable())
        return {std::nullopt, QStringLiteral("cannot be read")};
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return {std::nullopt, QStringLiteral("is not a settings file (key=value lines under [sections])")};
    const QVariant value = settings.value(SettingsKey);
    if (!value.isValid())
        return {};
    // An unquoted value with commas in it reads as a list.
    return Parse(value.metaType().id() == QMetaType::QStringList ? value.toStringList().join(u',') : value.toString());
}

QString Line(const QString &source, const QString &problem)
{
    return QStringLiteral("quellory: %1: %2").arg(source, problem);
}

} // namespace

QStringList ServiceSettingsFiles()
{
    QStringList files;
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files += folder + QStringLiteral("/quellory/quellory.conf");
    return files;
}

ServiceSources SourcesOfThisRun(std::optional<QString> commandLine)
{
    ServiceSources sources{std::move(commandLine), std::nullopt, ServiceSettingsFiles()};
    if (const QString value = qEnvironmentVariable(qPrintable(EnvironmentVariable)); !value.isEmpty())
        sources.environment = value;
    return sources;
}

ServiceChoice ChooseService(const ServiceSources &sources)
{
    ServiceChoice choice;
    const std::pair<const std::optional<QString> &, QString> strictSources[] = {
        {sources.commandLine, QStringLiteral("--service")},
        {sources.environment, EnvironmentVariable},
    };
    for (const auto &[text, name] : strictSources) {
        if (!text)
            continue;
        const SourceAddress address = Parse(*text);
        if (!address.endpoints) {
            choice.error = Line(name, address.problem);
            return choice;
        }
        choice.endpoints = *address.endpoints;
        choice.source = name;
        return choice;
    }
    for (const QString &file : sources.settingsFiles) {
        const SourceAddress address = ReadSettingsFile(file);
        if (address.endpoints) {
            choice.endpoints = *address.endpoints;
            choice.source = file;
            return choice;
        }
        if (!address.problem.isEmpty())
            choice.warnings += Line(file, address.problem + QStringLiteral("; passed over"));
    }
    choice.source = QStringLiteral("built-in");
    return choice;
}
