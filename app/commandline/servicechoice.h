#pragma once

#include "endpoints.h"
#include "result.h"

#include <QString>
#include <QStringList>

#include <optional>

// The places a service address may come from, the first one set winning.
struct ServiceSources
{
    std::optional<QString> commandLine; // --service
    std::optional<QString> environment; // QUELLORY_SERVICE
    QStringList settingsFiles;          // the user's, then the system's
};

// The service the program talks to.
struct ServiceChoice
{
    lookups::Endpoints endpoints;
    // Where the address came from: "--service", "QUELLORY_SERVICE", a settings file, or "built-in".
    QString source;
    // Lines for standard error about settings files that were passed over.
    QStringList warnings;
};

// The settings files that may name the service, as the desktop's configuration folders give them:
// $XDG_CONFIG_HOME/quellory/quellory.conf, then each of $XDG_CONFIG_DIRS (/etc/xdg).
QStringList ServiceSettingsFiles();

// The sources of this run: the command line's value as given, the environment (an empty variable
// counts as unset) and the settings files.
ServiceSources SourcesOfThisRun(std::optional<QString> commandLine);

// Takes the first source that is set. A bad address on the command line or in the environment fails,
// with the one line that ends the program with status 2; a settings file that cannot be read or holds
// a bad address is passed over with a warning, so that a broken file never keeps the program from
// starting.
quellory::Result<ServiceChoice> ChooseService(const ServiceSources &sources);
