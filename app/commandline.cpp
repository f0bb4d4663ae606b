/*
 * Turns the program's arguments into a CommandLine value: an action plus either the text to print
 * or the service to use. ReadCommandLine checks for a parse error, then help, version and stray
 * arguments, and returns at the first that applies; when none does, the default action OpenWindow
 * stands. MayNeedDisplay works on argv itself and needs no parser.
 */
#include "commandline.h"

#include "endpoints.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <string_view>

namespace {

QString Description()
{
    return QStringLiteral(
               "Tells where an IPv4 address is.\n"
               "\n"
               "One web service answers the location query, the public address and the update page. Its address\n"
               "comes from the first of these that is set:\n"
               "  --service URL\n"
               "  the environment variable QUELLORY_SERVICE\n"
               "  the key service in $XDG_CONFIG_HOME/quellory/quellory.conf (~/.config when unset)\n"
               "  the key service in /etc/xdg/quellory/quellory.conf (each folder of $XDG_CONFIG_DIRS)\n"
               "  the maker's service, %1\n"
               "An address is http:// or https:// with a host, an optional port and an optional path, which the\n"
               "requests' paths follow. https needs a certificate that the system trusts.")
        .arg(QString::fromUtf16(lookups::EchoServiceBase.data(), lookups::EchoServiceBase.size()));
}

} // namespace

CommandLine ReadCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(Description());
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption service(QStringLiteral("service"),
                                     QStringLiteral("Use the web service at <url> for all three requests."),
                                     QStringLiteral("url"));
    parser.addOption(service);

    CommandLine commandLine;
    // parse() only reports a failure, where process() would print and end the program itself; the
    // caller keeps the choice of stream and exit status.
    if (!parser.parse(arguments)) {
        commandLine.action = CommandLine::Action::Refuse;
        commandLine.message = QStringLiteral("quellory: %1 (see --help)").arg(parser.errorText());
        return commandLine;
    }
    // addHelpOption() returns the option for --help but declares --help-all as well, so that one
    // is asked for by name.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        commandLine.action = CommandLine::Action::ShowHelp;
        commandLine.message = parser.helpText();
        return commandLine;
    }
    if (parser.isSet(version)) {
        commandLine.action = CommandLine::Action::ShowVersion;
        commandLine.message =
            QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
        return commandLine;
    }
    if (!parser.positionalArguments().isEmpty()) {
        commandLine.action = CommandLine::Action::Refuse;
        commandLine.message = QStringLiteral("quellory: unexpected argument \"%1\" (see --help)")
                                  .arg(parser.positionalArguments().first());
        return commandLine;
    }
    // Without --service the optional stays empty, which differs from an empty value given; of a
    // repeated option, value() returns the last.
    if (parser.isSet(service))
        commandLine.service = parser.value(service);
    return commandLine;
}

bool MayNeedDisplay(int argc, const char *const argv[])
{
    constexpr std::string_view answeredWithoutDisplay[] = {"-h", "-?", "--help", "--help-all", "-v", "--version"};
    // The search starts after the program's name, so argc must be at least 1. With no other
    // argument the range is empty and none_of gives true, as for a plain start that opens the
    // window; "quellory --version" gives false.
    return std::none_of(argv + 1, argv + argc, [&](const char *argument) {
        return std::find(std::begin(answeredWithoutDisplay), std::end(answeredWithoutDisplay), argument) !=
               std::end(answeredWithoutDisplay);
    });
}
