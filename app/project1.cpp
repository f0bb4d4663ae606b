#include "commandline.h"
#include "servicechoice.h"
#include "startup.h"
#include "unit1.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

void Print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Help and the version are answered without a window system, so they work with no display.
std::unique_ptr<QCoreApplication> MakeApplication(int &argc, char *argv[])
{
    if (MayNeedDisplay(argc, argv))
        return std::make_unique<QApplication>(argc, argv);
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationVersion(QStringLiteral(QUELLORY_VERSION));
    const std::unique_ptr<QCoreApplication> application = MakeApplication(argc, argv);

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
        break;
    }

    const ServiceChoice service = ChooseService(SourcesOfThisRun(commandLine.service));
    for (const QString &warning : service.warnings)
        Print(stderr, warning + u'\n');
    if (!service.error.isEmpty()) {
        Print(stderr, service.error + u'\n');
        return 2;
    }

    PrepareApplication();
    TForm1 form(service.endpoints);
    form.show();
    application->exec();
    return 0;
}
