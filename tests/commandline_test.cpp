/*
 * Runs a table of command lines through ReadCommandLine and compares the whole result with what
 * each row expects. The row's arguments go in behind a program name, and the action, options and
 * message that come out are checked field by field. Reading needs no window and no network: a row
 * that opens the window only yields the action that asks for it. The application's name and
 * version are set while the file's constants are initialised, so they stand before gtest runs a
 * row.
 */
#include "casetable.h"
#include "commandline.h"
#include "ownversion.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// The program has both set before it reads its command line.
const bool IdentitySet = [] {
    // These setters are static members and need no QCoreApplication object, which is why they can
    // run this early.
    QCoreApplication::setApplicationName(QStringLiteral("quellory"));
    QCoreApplication::setApplicationVersion(QString::fromStdString(OwnVersion));
    return true;
}();

using Action = CommandLine::Action;

// Rows fill the fields by position, so a new field belongs at the end with a default; put anywhere
// else, it would shift the values of the existing rows or stop them compiling.
struct CommandLineCase
{
    // gtest wants the names in a parameterised suite to be unique and made of letters, digits and
    // underscores, so keep new rows to that.
    const char *name;
    QStringList arguments; // after the program's name
    Action action;
    // A row's {} means that no service was given, while QString() is an optional that does hold a
    // string. The two compare unequal, so "option absent" and "option given with nothing in it"
    // stay apart.
    std::optional<QString> service;
    QString message; // the whole line, or a part of the help text
    // Kept in the order given, with "-" as an ordinary element. Rows that are refused expect this
    // list empty even when --lookup had a value, as in PositionalAfterLookup.
    QStringList lookupAddresses = {};
    // Unlike the addresses, this stays set in a refused result: AnnotateWithJson expects true
    // beside Action::Refuse.
    bool json = false;
    unsigned jobs = CommandLine::DefaultJobs;
    // Holds only a value that was accepted: "2.5" and "0" leave it empty. TimeoutAlone is refused
    // for what is missing beside the option, so its 3 seconds are still there.
    std::optional<std::chrono::seconds> timeout = std::nullopt;
};

class ReadingCommandLine : public testing::TestWithParam<CommandLineCase>
{
};

TEST_P(ReadingCommandLine, GivesWhatItAsks)
{
    const CommandLineCase &row = GetParam();
    // The program's name goes first, as in argv, so that the reader does not take a row's first
    // argument for it.
    const CommandLine commandLine = ReadCommandLine(QStringList{QStringLiteral("quellory")} + row.arguments);
    // Expectations rather than assertions, so one run shows all the fields in which a row differs.
    EXPECT_EQ(commandLine.action, row.action);
    EXPECT_EQ(commandLine.service, row.service);
    EXPECT_EQ(commandLine.lookupAddresses, row.lookupAddresses);
    EXPECT_EQ(commandLine.json, row.json);
    EXPECT_EQ(commandLine.jobs, row.jobs);
    EXPECT_EQ(commandLine.timeout, row.timeout);
    // The help text is long and changes often in wording, so a row pins one fragment of it. Other
    // messages must match to the last character, including the line break that ends the version.
    if (row.action == Action::ShowHelp)
        EXPECT_TRUE(commandLine.message.contains(row.message)) << commandLine.message.toStdString();
    else
        EXPECT_EQ(commandLine.message, row.message);
}

// Two rows near the end show how words are split. In "--platform --lookup" the second word is the
// value of Qt's option, so no lookup is asked for and the window opens. In "-lookup" a single dash
// introduces one-letter options, so the message lists l, o, o, k, u and p, and the address after
// it is never reached as a lookup.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadingCommandLine,
    testing::Values(
        CommandLineCase{"Nothing", {}, Action::OpenWindow, {}, {}},
        CommandLineCase{
            "Service", {"--service", "http://127.0.0.1:8080"}, Action::OpenWindow, "http://127.0.0.1:8080", {}},
        CommandLineCase{
            "ServiceWithEquals", {"--service=https://geo.example/x"}, Action::OpenWindow, "https://geo.example/x", {}},
        // The address is judged where the other sources are: here it is only taken.
        CommandLineCase{"ServiceEmpty", {"--service", ""}, Action::OpenWindow, QString(), {}},
        CommandLineCase{"HelpNamesEverySource", {"--help"}, Action::ShowHelp, {}, "--service <url>"},
        CommandLineCase{"HelpNamesTheVariable", {"-h"}, Action::ShowHelp, {}, "QUELLORY_SERVICE"},
        CommandLineCase{"HelpNamesTheFiles", {"--help"}, Action::ShowHelp, {}, "/etc/xdg/quellory/quellory.conf"},
        CommandLineCase{
            "Version", {"--version"}, Action::ShowVersion, {}, QString::fromStdString("quellory " + OwnVersion + "\n")},
        CommandLineCase{"ServiceWithoutValue",
                        {"--service"},
                        Action::Refuse,
                        {},
                        "quellory: Missing value after '--service'. (see --help)"},
        CommandLineCase{
            "UnknownOption", {"--colour"}, Action::Refuse, {}, "quellory: Unknown option 'colour'. (see --help)"},
        CommandLineCase{
            "Positional", {"8.8.8.8"}, Action::Refuse, {}, "quellory: unexpected argument \"8.8.8.8\" (see --help)"},
        // Qt's own options are the window's, with one dash or two, their values apart or after "=".
        CommandLineCase{"QtOptionsPassedOver",
                        {"-platform", "offscreen", "--style=Fusion", "-reverse", "--lookup", "1.2.3.4"},
                        Action::LookUp,
                        {},
                        {},
                        {"1.2.3.4"}},
        CommandLineCase{"HelpTellsOfSeveralAddresses", {"--help"}, Action::ShowHelp, {}, "repeated, one line for each"},
        CommandLineCase{"SeveralAddressesInOrder",
                        {"--lookup", "8.8.8.8", "--lookup=2001:db8::1", "--lookup", "1.2.3.4"},
                        Action::LookUp,
                        {},
                        {},
                        {"8.8.8.8", "2001:db8::1", "1.2.3.4"}},
        CommandLineCase{"List", {"--lookup", "-"}, Action::LookUp, {}, {}, {"-"}},
        // Addresses go after --lookup only: a word of its own is no address.
        CommandLineCase{"PositionalAfterLookup",
                        {"--lookup", "8.8.8.8", "1.2.3.4"},
                        Action::Refuse,
                        {},
                        "quellory: unexpected argument \"1.2.3.4\" (see --help)"},
        CommandLineCase{"ListAmongAddresses",
                        {"--lookup", "8.8.8.8", "--lookup", "-"},
                        Action::Refuse,
                        {},
                        "quellory: --lookup - reads a list alone, without other addresses"},
        CommandLineCase{"ListTwice",
                        {"--lookup", "-", "--lookup", "-"},
                        Action::Refuse,
                        {},
                        "quellory: --lookup - reads a list alone, without other addresses"},
        CommandLineCase{"Annotate", {"--annotate"}, Action::Annotate, {}, {}},
        CommandLineCase{"AnnotateWithALookup",
                        {"--annotate", "--lookup", "-"},
                        Action::Refuse,
                        {},
                        "quellory: --annotate goes without --lookup and --my-address"},
        CommandLineCase{"AnnotateWithJson",
                        {"--annotate", "--json"},
                        Action::Refuse,
                        {},
                        "quellory: --json and --jobs go with --lookup or --my-address",
                        {},
                        true},
        CommandLineCase{"Timeout",
                        {"--lookup", "-", "--timeout", "2"},
                        Action::LookUp,
                        {},
                        {},
                        {"-"},
                        false,
                        CommandLine::DefaultJobs,
                        std::chrono::seconds(2)},
        CommandLineCase{"TimeoutNotANumber",
                        {"--lookup", "-", "--timeout", "2.5"},
                        Action::Refuse,
                        {},
                        "quellory: --timeout takes a number of seconds from 1 to 3600, not \"2.5\""},
        CommandLineCase{"TimeoutOfNothing",
                        {"--lookup", "-", "--timeout", "0"},
                        Action::Refuse,
                        {},
                        "quellory: --timeout takes a number of seconds from 1 to 3600, not \"0\""},
        CommandLineCase{"TimeoutAlone",
                        {"--timeout", "3"},
                        Action::Refuse,
                        {},
                        "quellory: --timeout goes with --lookup, --my-address or --annotate",
                        {},
                        false,
                        CommandLine::DefaultJobs,
                        std::chrono::seconds(3)},
        CommandLineCase{"HelpHasTheExitStatuses", {"--help"}, Action::ShowHelp, {}, "  2  a bad command line"},
        CommandLineCase{"QtOptionValueLikeOurs", {"--platform", "--lookup"}, Action::OpenWindow, {}, {}},
        CommandLineCase{"OneDashLookupIsNoOption",
                        {"-lookup", "1.2.3.4"},
                        Action::Refuse,
                        {},
                        "quellory: Unknown options: l, o, o, k, u, p. (see --help)"}),
    CaseName<CommandLineCase>);

} // namespace
