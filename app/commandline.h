#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the program's command line asks of it.
struct CommandLine
{
    enum class Action {
        OpenWindow,
        LookUp, // lookupAddress, or "-" for a list on standard input
        LookUpOwnAddress,
        ShowHelp,    // message is the help text, for standard output
        ShowVersion, // message is the version line, for standard output
        Refuse,      // message is one line for standard error; the program ends with status 2
    };
    Action action = Action::OpenWindow;
    std::optional<QString> service;
    QString lookupAddress;
    bool json = false;
    unsigned jobs = DefaultJobs;
    QString message;

    // Requests at once for a list of addresses: a few, so that a list goes fast without burdening the service.
    static constexpr unsigned DefaultJobs = 4;
    static constexpr unsigned MostJobs = 32;
};

// Reads the program's arguments, its own name first and Qt's options already taken out.
CommandLine ReadCommandLine(const QStringList &arguments);

// Whether the arguments may need the window system: not when they ask for help, the version or a
// lookup from the terminal, which then work without a display.
bool MayNeedDisplay(int argc, const char *const argv[]);
