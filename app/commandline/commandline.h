#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// What the program's command line asks of it.
struct CommandLine
{
    enum class Action {
        OpenWindow,
        LookUp, // lookupAddresses, in order, or "-" alone for a list on standard input
        LookUpOwnAddress,
        Annotate,    // standard input copied with each address's place
        ShowHelp,    // message is the help text, for standard output
        ShowVersion, // message is the version line, for standard output; then what dataFile is
        Refuse,      // message is one line for standard error; the program ends with status 2
    };
    Action action = Action::OpenWindow;
    std::optional<QString> service;
    std::optional<QString> dataFile;        // --data: lookups answered from this file in the service's place
    std::optional<QString> countryDataFile; // --country-data: the country file dataFile is layered on
    QStringList lookupAddresses;
    bool json = false;
    unsigned jobs = DefaultJobs;
    std::optional<std::chrono::seconds> timeout; // --timeout: the most a request from a terminal may take
    QString message;

    bool ReadsList() const { return lookupAddresses == QStringList{QStringLiteral("-")}; }

    // Requests at once for a list of addresses: a few, so that a list goes fast without burdening the service.
    static constexpr unsigned DefaultJobs = 4;
    static constexpr unsigned MostJobs = 32;
    static constexpr std::chrono::seconds MostTimeout{3600};
};

// The program's arguments as text, its own name first.
QStringList ArgumentsOf(int argc, const char *const argv[]);

// Reads the program's arguments, its own name first, before any application object exists: Qt's own
// options for the window (-platform, -style and the rest) are passed over, for the window's
// application to take.
CommandLine ReadCommandLine(const QStringList &arguments);
