#include "commandline.h"
#include "platformchoice.h"
#include "productversion.h"
#include "servicechoice.h"
#include "startup.h"
#include "terminallookups.h"
#include "unit1.h"

#include <QApplication>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

void Print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Help, the version and the lookups from a terminal are answered without a window system, so they work
// with no display.
std::unique_ptr<QCoreApplication> MakeApplication(int &argc, char *argv[])
{
    if (MayNeedDisplay(argc, argv))
        return MakeWindowApplication(argc, argv);
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationVersion(QString::fromLatin1(quellory::Version));
    std::unique_ptr<QCoreApplication> application = MakeApplication(argc, argv);

    const CommandLine commandLine = ReadCommandLine(QCoreApplication::arguments());
    switch (commandLine.action) {
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowVersion:
        Print(stdout, commandLine.message);
        return 0;
    case CommandLine::Action::Refuse:
        Print(stderr, commandLine.message + u'\n');
        return 2;
    case CommandLine::Action::OpenWindow:
    case CommandLine::Action::LookUp:
    case CommandLine::Action::LookUpOwnAddress:
        break;
    }

    const ServiceChoice service = ChooseService(SourcesOfThisRun(commandLine.service));
    for (const QString &warning : service.warnings)
        Print(stderr, warning + u'\n');
    if (!service.error.isEmpty()) {
        Print(stderr, service.error + u'\n');
        return 2;
    }

    const TerminalOutput output{stdout, stderr, commandLine.json, isatty(STDERR_FILENO) == 1};
    if (commandLine.action == CommandLine::Action::LookUpOwnAddress)
        return LookUpOwnAddress(service.endpoints, output);
    if (commandLine.action == CommandLine::Action::LookUp && commandLine.lookupAddress == u'-')
        return LookUpAddressList(stdin, commandLine.jobs, service.endpoints, output);
    if (commandLine.action == CommandLine::Action::LookUp)
        return LookUpOneAddress(commandLine.lookupAddress, service.endpoints, output);

    // Only an option's value that reads like a terminal option gets here without the window system.
    if (qobject_cast<QApplication *>(application.get()) == nullptr) {
        application.reset();
        application = MakeWindowApplication(argc, argv);
    }
    PrepareApplication();
    TForm1 form(service.endpoints);
    form.show();
    application->exec();
    return 0;
}
