/*
 * Turns the program's arguments into a CommandLine value without an application object.
 * ReadCommandLine first drops the options meant for Qt, then declares the program's own to a
 * parser and parses what is left. Parse errors, help and version return early; otherwise the
 * values are checked and stored, and ChooseAction judges which options may go together and sets
 * the action. The Options value made by AddOptions is the link between the steps, since the parser
 * is asked about each option through it. The application version must be set beforehand, or the
 * version line lacks it.
 */
#include "commandline.h"

#include "endpoints.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <optional>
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
               "requests' paths follow. https needs a certificate that the system trusts.\n"
               "\n"
               "From a terminal, --lookup ADDRESS prints the six lines that the window shows, and --lookup -\n"
               "looks up the addresses of standard input, one a line (blank lines and # comments passed over),\n"
               "printing one line each in input order: address, country, area, region, city and operator,\n"
               "separated by tabs, with empty fields where a lookup failed. An address is dotted IPv4 or IPv6\n"
               "(::ffff:8.8.8.8 too), written back as the service writes it; IPv6 is answered where the\n"
               "service's data, or the --data file, holds it. --my-address prints your public address.\n"
               "--annotate copies standard input to standard output, each IPv4 or IPv6 address in it\n"
               "followed by its place in brackets, and says on standard error how many had no answer.\n"
               "\n"
               "Exit status:\n"
               "  0  every address was answered\n"
               "  1  a lookup failed (each says why on standard error), the service could not be reached, or\n"
               "     the input could not be read or the answers written\n"
               "  2  a bad command line: an unknown option or value, an address given to --lookup that is\n"
               "     neither IPv4 nor IPv6, or a --data file that cannot be used")
        .arg(QString::fromUtf16(lookups::EchoServiceBase.data(), lookups::EchoServiceBase.size()));
}

// Qt's own options for the window, which QApplication takes out of the command line when it starts:
// the reading of ours passes them over, with their values.
struct QtOption
{
    std::u16string_view name;
    // Whether the next argument belongs to the option when no "=VALUE" is attached. A wrong true
    // would swallow one of the program's own arguments; a wrong false would leave the value behind
    // as a stray one.
    bool takesValue;
};
// Names stand here without dashes, as QtOptionOf compares them. A Qt option that is not in the
// table stays among the program's arguments and goes to the parser, which refuses names it does
// not know.
constexpr QtOption QtWindowOptions[] = {
    {u"platform", true},
    {u"platformpluginpath", true},
    {u"platformtheme", true},
    {u"plugin", true},
    {u"qwindowgeometry", true},
    {u"geometry", true},
    {u"qwindowicon", true},
    {u"icon", true},
    {u"qwindowtitle", true},
    {u"title", true},
    {u"session", true},
    {u"display", true},
    {u"name", true},
    {u"style", true},
    {u"stylesheet", true},
    {u"qmljsdebugger", false},
    {u"reverse", false},
    {u"widgetcount", false},
    {u"testability", false},
    {u"nograb", false},
    {u"dograb", false},
    {u"sync", false},
};

// The option of Qt's that argument names, with one dash or two as Qt reads them, and "=VALUE" or not.
const QtOption *QtOptionOf(const QString &argument, bool &valueAttached)
{
    // On this early return valueAttached is left as it was, so the caller sets it first.
    if (!argument.startsWith(u'-'))
        return nullptr;
    // "--platform=xcb" becomes the name "platform" with valueAttached true, and "-style" becomes
    // "style" with it false. A lone "-" leaves an empty name, which matches no entry, so it
    // survives as the value of --lookup.
    QStringView name = QStringView(argument).mid(argument.startsWith(u"--") ? 2 : 1);
    const qsizetype equals = name.indexOf(u'=');
    valueAttached = equals >= 0;
    if (valueAttached)
        name = name.left(equals);
    // The whole name has to match, case included: an abbreviation such as "--plat" is not taken
    // for Qt's.
    const auto *option = std::find_if(std::begin(QtWindowOptions), std::end(QtWindowOptions), [&](const QtOption &qt) {
        return name == QStringView(qt.name.data(), qsizetype(qt.name.size()));
    });
    return option == std::end(QtWindowOptions) ? nullptr : option;
}

// The arguments without Qt's options and their values.
QStringList WithoutQtOptions(const QStringList &arguments)
{
    QStringList ours;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        bool valueAttached = false;
        // The first argument is the program's name and is kept whatever it looks like.
        const QtOption *qt = i == 0 ? nullptr : QtOptionOf(arguments[i], valueAttached);
        // From "quellory -platform xcb --json", index 1 matches and takes a separate value, so i
        // moves on to 2 and the loop to 3: "quellory --json" is left. When the value is missing at
        // the end, i only passes the size and the loop stops.
        if (qt == nullptr)
            ours += arguments[i];
        else if (qt->takesValue && !valueAttached)
            ++i;
    }
    return ours;
}

// The program's options, as its parser knows them.
struct Options
{
    QCommandLineOption help;
    QCommandLineOption version;
    QCommandLineOption service;
    QCommandLineOption lookup;
    QCommandLineOption data;
    QCommandLineOption countryData;
    QCommandLineOption ownAddress;
    QCommandLineOption annotate;
    QCommandLineOption json;
    QCommandLineOption jobs;
    QCommandLineOption timeout;
};

// Declares the options to parser, apart from reading what was given.
Options AddOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(Description());
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption service(QStringLiteral("service"),
                                     QStringLiteral("Use the web service at <url> for all three requests."),
                                     QStringLiteral("url"));
    parser.addOption(service);
    const QCommandLineOption lookup(
        QStringLiteral("lookup"),
        QStringLiteral(
            "Look up <address> and print what the window would show; repeated, one line for each address in\n"
            "order. \"-\" alone reads a list from standard input. Addresses go after --lookup only."),
        QStringLiteral("address"));
    parser.addOption(lookup);
    const QCommandLineOption data(QStringLiteral("data"),
                                  QStringLiteral("Answer --lookup from the data file <file> (ip2region, MaxMind DB, "
                                                 "ipdb or xdb) as the service would, with no network; with --version, "
                                                 "print its format, build date and number of ranges."),
                                  QStringLiteral("file"));
    parser.addOption(data);
    const QCommandLineOption countryData(
        QStringLiteral("country-data"),
        QStringLiteral("With --data, layer its answers on the registry-based country file <file>, as the\n"
                       "service does when given both: its country where it has the address, the names of\n"
                       "--data only where --data agrees. none for none, as without it."),
        QStringLiteral("file"));
    parser.addOption(countryData);
    const QCommandLineOption ownAddress(QStringLiteral("my-address"), QStringLiteral("Print your public address."));
    parser.addOption(ownAddress);
    const QCommandLineOption annotate(
        QStringLiteral("annotate"),
        QStringLiteral("Copy standard input to standard output, each address in it followed by its place."));
    parser.addOption(annotate);
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("Print one JSON object a line, with named members, country_id among them."));
    parser.addOption(json);
    // The first arg() fills %1 and the second %2, so the text reads "1 to 32 (default 4)" and
    // follows the constants when they change.
    const QCommandLineOption jobs(
        QStringLiteral("jobs"),
        QStringLiteral("Ask the service about up to <n> addresses of a list at once, 1 to %1 (default %2); "
                       "from a data file, a list takes two threads, or one with 1.")
            .arg(CommandLine::MostJobs)
            .arg(CommandLine::DefaultJobs),
        QStringLiteral("n"));
    parser.addOption(jobs);
    // Only the upper limit comes from a constant, MostTimeout; the default of 5 is plain text, to
    // be edited by hand if the default changes.
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Give each request to the service at most <seconds>, 1 to %1 (default 5); a list ends\n"
                       "once the service could not be reached for twice that, and at least 3 s.")
            .arg(CommandLine::MostTimeout.count()),
        QStringLiteral("seconds"));
    parser.addOption(timeout);
    // The values fill Options in the order of its members. All eleven have the same type, so two
    // of them swapped would still compile and make one option answer for another.
    return {help, version, service, lookup, data, countryData, ownAddress, annotate, json, jobs, timeout};
}

// Starts from a fresh CommandLine, so values already read are dropped and only the action and
// message count. The message carries no newline, as main adds it when printing.
CommandLine Refused(const QString &message)
{
    CommandLine commandLine;
    commandLine.action = CommandLine::Action::Refuse;
    commandLine.message = message;
    return commandLine;
}

// A whole number from 1 to most, as an option's value; nothing for any other text.
std::optional<uint> NumberFromOneTo(const QString &value, uint most)
{
    // The flag turns false for empty text, letters, a minus sign and numbers too large for uint;
    // zero converts and is caught by the range check. With most at 32, "32" gives 32 while "0" and
    // "33" give nothing.
    bool isNumber = false;
    const uint number = value.toUInt(&isNumber);
    if (!isNumber || number < 1 || number > most)
        return std::nullopt;
    return number;
}

// What the options given ask together, their values read: the action, or the line that refuses them.
void ChooseAction(const QCommandLineParser &parser, const Options &options, CommandLine &commandLine)
{
    // The order of the branches matters: the first that holds wins, and conflicts are refused
    // before any action is chosen, so later branches need not repeat those checks. This one asks
    // the parser and not countryDataFile, which stays empty for "none": "--country-data none"
    // without --data is refused too.
    if (parser.isSet(options.countryData) && !parser.isSet(options.data)) {
        commandLine.action = CommandLine::Action::Refuse;
        commandLine.message = QStringLiteral("quellory: --country-data goes with --data");
    } else if (parser.isSet(options.data) && !parser.isSet(options.lookup) && !parser.isSet(options.annotate)) {
        // --my-address does not satisfy --data either: it is the service that knows the public
        // address, not a file.
        commandLine.action = CommandLine::Action::Refuse;
        commandLine.message = QStringLiteral("quellory: --data goes with --lookup or --annotate");
    } else if (parser.isSet(options.annotate) && (parser.isSet(options.lookup) || parser.isSet(options.ownAddress))) {
        commandLine.action = CommandLine::Action::Refuse;
        commandLine.message = QStringLiteral("quellory: --annotate goes without --lookup and --my-address");
    } else if (parser.isSet(options.lookup) && parser.isSet(options.ownAddress)) {
        commandLine.action = CommandLine::Action::Refuse;
        commandLine.message = QStringLiteral("quellory: --lookup and --my-address go one at a time");
    } else if (parser.values(options.lookup).size() > 1 &&
               parser.values(options.lookup).contains(QStringLiteral("-"))) {
        // Which would come first, the list or the others, is anyone's guess.
        commandLine.action = CommandLine::Action::Refuse;
        commandLine.message = QStringLiteral("quellory: --lookup - reads a list alone, without other addresses");
    } else if (parser.isSet(options.lookup)) {
        commandLine.action = CommandLine::Action::LookUp;
        commandLine.lookupAddresses = parser.values(options.lookup);
    } else if (parser.isSet(options.ownAddress)) {
        commandLine.action = CommandLine::Action::LookUpOwnAddress;
    } else if (commandLine.json || parser.isSet(options.jobs)) {
        // Tested before --annotate, so "--annotate --json" is refused as well. The parser is asked
        // about --jobs because "--jobs 4" leaves the same number as the default and could not be
        // told from it.
        commandLine.action = CommandLine::Action::Refuse;
        commandLine.message = QStringLiteral("quellory: --json and --jobs go with --lookup or --my-address");
    } else if (parser.isSet(options.annotate)) {
        commandLine.action = CommandLine::Action::Annotate;
    } else if (parser.isSet(options.timeout)) {
        // Reached when --timeout is given but nothing that would ask from the terminal. With none
        // of these options set no branch runs, and the action keeps its default, OpenWindow;
        // --service alone ends that way.
        commandLine.action = CommandLine::Action::Refuse;
        commandLine.message = QStringLiteral("quellory: --timeout goes with --lookup, --my-address or --annotate");
    }
}

} // namespace

// QCoreApplication::arguments() would need an application object, so argv is decoded here, from
// the encoding of the locale.
QStringList ArgumentsOf(int argc, const char *const argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments += QString::fromLocal8Bit(argv[i]);
    return arguments;
}

CommandLine ReadCommandLine(const QStringList &allArguments)
{
    // This has to come before parsing: the parser would read "-platform" as the short options p,
    // l, a and so on, and refuse the command line.
    const QStringList arguments = WithoutQtOptions(allArguments);
    // Read before any application object exists, which would give Qt the program's name.
    const QString programName =
        arguments.isEmpty() ? QStringLiteral("quellory") : QFileInfo(arguments.first()).fileName();
    QCommandLineParser parser;
    const Options options = AddOptions(parser);
    if (!parser.parse(arguments))
        return Refused(QStringLiteral("quellory: %1 (see --help)").arg(parser.errorText()));
    CommandLine commandLine;
    // Help comes before any value is checked, so "--help --jobs 0" still shows it; an unknown
    // option has already failed in parse() and wins over help. dataFile is not read yet, so main
    // prints the help text alone.
    if (parser.isSet(options.help) || parser.isSet(QStringLiteral("help-all"))) {
        commandLine.action = CommandLine::Action::ShowHelp;
        // With no application object to ask for its name, Qt writes the placeholder
        // <executable_name> in the usage line.
        commandLine.message = parser.helpText().replace(QStringLiteral("<executable_name>"), programName);
        return commandLine;
    }
    // Read ahead of the version check, because main adds a description of the data file to the
    // version line.
    if (parser.isSet(options.data))
        commandLine.dataFile = parser.value(options.data);
    // "none" leaves countryDataFile empty, the same as leaving the option out.
    if (parser.isSet(options.countryData) && parser.value(options.countryData) != QStringLiteral("none"))
        commandLine.countryDataFile = parser.value(options.countryData);
    if (parser.isSet(options.version)) {
        commandLine.action = CommandLine::Action::ShowVersion;
        commandLine.message = QStringLiteral("%1 %2\n").arg(programName, QCoreApplication::applicationVersion());
        return commandLine;
    }
    if (!parser.positionalArguments().isEmpty())
        return Refused(QStringLiteral("quellory: unexpected argument \"%1\" (see --help)")
                           .arg(parser.positionalArguments().first()));
    if (parser.isSet(options.service))
        commandLine.service = parser.value(options.service);
    // Must be set before ChooseAction, which reads it to refuse --json where it does not fit.
    commandLine.json = parser.isSet(options.json);
    if (parser.isSet(options.jobs)) {
        // The range is checked before the combination, so "--jobs 0" alone is refused for its
        // number and "--jobs 8" alone for lacking a lookup.
        const std::optional<uint> count = NumberFromOneTo(parser.value(options.jobs), CommandLine::MostJobs);
        if (!count)
            return Refused(QStringLiteral("quellory: --jobs takes a number from 1 to %1, not \"%2\"")
                               .arg(CommandLine::MostJobs)
                               .arg(parser.value(options.jobs)));
        commandLine.jobs = *count;
    }
    if (parser.isSet(options.timeout)) {
        const std::optional<uint> seconds =
            NumberFromOneTo(parser.value(options.timeout), uint(CommandLine::MostTimeout.count()));
        if (!seconds)
            return Refused(QStringLiteral("quellory: --timeout takes a number of seconds from 1 to %1, not \"%2\"")
                               .arg(CommandLine::MostTimeout.count())
                               .arg(parser.value(options.timeout)));
        // Left empty when the option is absent, so that main can put its own default in.
        commandLine.timeout = std::chrono::seconds(*seconds);
    }
    ChooseAction(parser, options, commandLine);
    return commandLine;
}
