/*
 * Decides which web service the program talks to and records where the address came from.
 * SourcesOfThisRun gathers the candidates and ChooseService tries them in order: command line,
 * environment, then each settings file. Parse and ReadSettingsFile answer in three ways, with
 * endpoints, with nothing, or with a failure. A failure ends the choice for the first two sources
 * but only adds a warning for a file.
 */
#include "servicechoice.h"

#include "serviceaddress.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString SettingsKey = QStringLiteral("service");
const QString EnvironmentVariable = QStringLiteral("QUELLORY_SERVICE");

// The address of a source, nothing when the source names none, or the phrase that says what is wrong
// with it.
using SourceAddress = quellory::Result<std::optional<lookups::Endpoints>>;

quellory::Failure Problem(const QString &phrase) { return {phrase.toStdString()}; }

SourceAddress Parse(const QString &text)
{
    const auto base = lookups::ParseServiceAddress(text.toStdU16String());
    if (!base)
        return Problem(QStringLiteral("the service address \"%1\" %2").arg(text, QString::fromStdString(base.Why())));
    return std::optional(lookups::EndpointsUnder(*base));
}

SourceAddress ReadSettingsFile(const QString &path)
{
    const QFileInfo file(path);
    // QSettings reports no error for a file that does not exist, so absence is told apart here and
    // counts as naming no service.
    if (!file.exists())
        return std::optional<lookups::Endpoints>();
    if (!file.isFile() || !file.isReadable())
        return Problem(QStringLiteral("cannot be read"));
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return Problem(QStringLiteral("is not a settings file (key=value lines under [sections])"));
    // The key is looked up outside any named section; a file without it gives an invalid value and
    // the next file is tried.
    const QVariant value = settings.value(SettingsKey);
    if (!value.isValid())
        return std::optional<lookups::Endpoints>();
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
    // isEmpty() covers both an unset and an empty variable. The command line gets no such
    // leniency: an empty --service stays set and goes to Parse.
    if (const QString value = qEnvironmentVariable(qPrintable(EnvironmentVariable)); !value.isEmpty())
        sources.environment = value;
    return sources;
}

quellory::Result<ServiceChoice> ChooseService(const ServiceSources &sources)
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
        if (!address)
            return Problem(Line(name, QString::fromStdString(address.Why())));
        // The first star opens the Result, the second the optional, which Parse fills whenever it
        // succeeds.
        choice.endpoints = **address;
        choice.source = name;
        return choice;
    }
    for (const QString &file : sources.settingsFiles) {
        const SourceAddress address = ReadSettingsFile(file);
        // Warnings gathered here stay in the choice even when a later file or the built-in service
        // is taken.
        if (!address)
            choice.warnings += Line(file, QString::fromStdString(address.Why()) + QStringLiteral("; passed over"));
        else if (*address) {
            choice.endpoints = **address;
            choice.source = file;
            return choice;
        }
    }
    // endpoints keeps its default value here. main compares source with this very text to tell the
    // built-in service, so both must change together.
    choice.source = QStringLiteral("built-in");
    return choice;
}
