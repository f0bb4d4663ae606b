#include "annotatedtext.h"
#include "commandline.h"
#include "productversion.h"
#include "servicechoice.h"
#include "terminallookups.h"
#include "windowmodule.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

void Print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// The country file that --data is layered on, when one is given.
std::optional<std::filesystem::path> CountryFileOf(const CommandLine &commandLine)
{
    if (!commandLine.countryDataFile)
        return std::nullopt;
    return commandLine.countryDataFile->toStdString();
}

// A standard stream that the program was started without is taken by /dev/null, opened the wrong way
// round, so that no file the program opens later takes its number: reading or writing it then fails
// with "Bad file descriptor", as the stream itself would have.
void OccupyClosedStandardStreams()
{
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int placeholder = open("/dev/null", stream == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (placeholder != stream && placeholder >= 0)
            close(placeholder);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    OccupyClosedStandardStreams();
    QCoreApplication::setApplicationVersion(QString::fromLatin1(quellory::Version));
    // Read before any application object exists: a bad option says so in one line, with a display or without.
    const CommandLine commandLine = ReadCommandLine(ArgumentsOf(argc, argv));
    switch (commandLine.action) {
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowVersion:
        if (commandLine.dataFile) {
            // Nothing is printed of a file that cannot be used, the version included.
            auto data = lookups::OfflineData::Load(commandLine.dataFile->toStdString(), CountryFileOf(commandLine));
            if (!data) {
                Print(stderr, QStringLiteral("quellory: %1\n").arg(QString::fromStdString(data.Why())));
                return 2;
            }
            Print(stdout, commandLine.message + QString::fromStdString((*data)->Description()));
        } else {
            Print(stdout, commandLine.message);
        }
        if (std::ferror(stdout) == 0)
            return 0;
        std::fprintf(stderr, "quellory: the text cannot be written: %s\n", std::strerror(errno));
        return 1;
    case CommandLine::Action::Refuse:
        Print(stderr, commandLine.message + u'\n');
        return 2;
    case CommandLine::Action::OpenWindow:
    case CommandLine::Action::LookUp:
    case CommandLine::Action::LookUpOwnAddress:
    case CommandLine::Action::Annotate:
        break;
    }

    const TerminalOutput terminal{stdout, stderr, commandLine.json, isatty(STDERR_FILENO) == 1};
    // The lookups from a terminal need no application object: none is made, which would cost a one-shot
    // lookup a good part of its time.
    if (commandLine.dataFile) {
        // No service at all: the file is read in its place.
        // The few addresses of a command line are looked up in the file as it lies; a list or a text
        // is worth the tables that a long run of lookups needs.
        const bool few = commandLine.action == CommandLine::Action::LookUp && !commandLine.ReadsList();
        auto data =
            lookups::OfflineData::Load(commandLine.dataFile->toStdString(), CountryFileOf(commandLine),
                                       few ? lookups::OfflineData::Lookups::One : lookups::OfflineData::Lookups::Many);
        if (!data) {
            Print(stderr, QStringLiteral("quellory: %1\n").arg(QString::fromStdString(data.Why())));
            return 2;
        }
        const LocationFinder finder = DataFinder(**data, *commandLine.dataFile);
        if (commandLine.action == CommandLine::Action::Annotate)
            return AnnotateText(stdin, finder, terminal);
        if (commandLine.ReadsList())
            return LookUpAddressList(STDIN_FILENO, commandLine.jobs, finder, terminal);
        return LookUpAddresses(commandLine.lookupAddresses, finder, terminal);
    }

    const auto chosen = ChooseService(SourcesOfThisRun(commandLine.service));
    if (!chosen) {
        Print(stderr, QString::fromStdString(chosen.Why()) + u'\n');
        return 2;
    }
    const ServiceChoice &service = *chosen;
    for (const QString &warning : service.warnings)
        Print(stderr, warning + u'\n');

    if (commandLine.action != CommandLine::Action::OpenWindow) {
        // No window system, and so no display.
        TerminalOutput output = terminal;
        output.builtInService = service.source == u"built-in";
        const std::chrono::seconds timeout = commandLine.timeout.value_or(DefaultTimeout);
        if (commandLine.action == CommandLine::Action::LookUpOwnAddress)
            return LookUpOwnAddress(service.endpoints, timeout, output);
        const LocationFinder finder = ServiceFinder(
            service.endpoints, timeout, commandLine.ReadsList() || commandLine.action == CommandLine::Action::Annotate);
        if (commandLine.action == CommandLine::Action::Annotate)
            return AnnotateText(stdin, finder, output);
        if (commandLine.ReadsList())
            return LookUpAddressList(STDIN_FILENO, commandLine.jobs, finder, output);
        return LookUpAddresses(commandLine.lookupAddresses, finder, output);
    }

    const quellory::Result<int> opened = OpenWindowFromModule(argc, argv, service.endpoints);
    if (!opened) {
        Print(stderr,
              QStringLiteral("quellory: the window cannot be opened: %1\n").arg(QString::fromStdString(opened.Why())));
        return 1;
    }
    return *opened;
}
