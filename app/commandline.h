#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the program's command line asks of it.
struct CommandLine
{
    enum class Action {
        OpenWindow,
        ShowHelp,    // message is the help text, for standard output
        ShowVersion, // message is the version line, for standard output
        Refuse,      // message is one line for standard error; the program ends with status 2
    };
    Action action = Action::OpenWindow;
    std::optional<QString> service;
    QString message;
};

// Reads the program's arguments, its own name first and Qt's options already taken out.
CommandLine ReadCommandLine(const QStringList &arguments);

// Whether the arguments may need the window system: not when they ask for help or the version, which
// then work without a display.
bool MayNeedDisplay(int argc, const char *const argv[]);
