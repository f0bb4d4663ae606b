/*
 * Runs the service program to its end with various arguments and checks its exit status, its
 * output and its error text. One test reads the help. The two parameterised suites feed table rows
 * to RunServiceProgram: RefusedServiceStart gives well-formed options with data or an address the
 * service cannot use, and BadServiceCommandLine gives options that must be turned down themselves.
 * Both expect empty output and a single line of error text that contains the row's words.
 */
#include "casetable.h"
#include "databasefile.h"
#include "serviceprocess.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ::PrintTo;

TEST(ServiceCommandLine, HelpListsEveryOption)
{
    const FinishedRun run = RunServiceProgram({"--help"});
    EXPECT_EQ(run.exitStatus, 0);
    // Each missing option is reported by name without ending the loop, so one run shows all that
    // the help lacks.
    for (const char *option :
         {"--help", "--listen", "--data", "--trusted-proxy", "--threads", "--package-url", "--log-queries"})
        EXPECT_NE(run.output.find(option), std::string::npos) << option << " not in\n" << run.output;
    // The defaults, among them the installed data file and every limit.
    for (const char *withDefault :
         {"127.0.0.1:8080", "--max-head-bytes UINT:INT in [1024 - 65535]=8192",
          "--head-timeout FLOAT:FLOAT in [0.01 - 86400]=10", "--idle-timeout FLOAT:FLOAT in [0.01 - 86400]=30",
          "--max-connections UINT:INT in [1 - 1000000]=4096", "--rate-limit FLOAT:0 OR FLOAT in [0.001 - 1000000]=20",
          "--rate-burst UINT:UINT in [1 - 1000000]=40"})
        EXPECT_NE(run.output.find(withDefault), std::string::npos) << withDefault << " not in\n" << run.output;
    EXPECT_NE(run.output.find(QUELLORY_SERVICE_INSTALLED_DATA), std::string::npos) << run.output;
}

struct RefusedStart
{
    const char *name;
    std::string dataBytes; // written to the data file unless writeData is false
    bool writeData;
    // Added after the test's own --listen and --data, so a row may give one of them a second time.
    std::vector<std::string> options;
    // A part of the error line, not the whole of it: the scratch folder's path differs and is left
    // out.
    std::string_view says;
};

class RefusedServiceStart : public testing::TestWithParam<RefusedStart>
{
};

// The service must not start, say one line why, and never claim it listens.
TEST_P(RefusedServiceStart, ExitsNonZeroWithOneLine)
{
    ScratchFolder folder;
    // For a missing file, another file is written just to learn the folder's path. The folder then
    // exists and data.db in it does not, so the error is about the file itself.
    const auto dataFile = GetParam().writeData ? folder.Write("data.db", GetParam().dataBytes)
                                               : folder.Write("other", "").parent_path() / "data.db";
    // Port 0 lets the system choose a free port, so a port already in use cannot be the reason for
    // the refusal.
    std::vector<std::string> arguments{"--listen", "127.0.0.1:0", "--data", dataFile.string()};
    // ListenOnNoAddress depends on this order: its second --listen must win over the one above,
    // since the expected error names localhost.
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());

    const FinishedRun run = RunServiceProgram(arguments);
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_EQ(run.output, "");
    // Exactly one newline means one finished line: a second line fails, and so does a line without
    // its end.
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_NE(run.errors.find(GetParam().says), std::string::npos) << run.errors;
}

// One range over all IPv4 addresses, 0 to 0xffffffff. Rows that use it whole can fail only for
// their options.
const std::string GoodData = DatabaseBytes({{0, 0xffffffff, "a|0|0|0|0"}});

// DataCutShort drops the last four bytes of the good file, so something the file refers to lies
// past its new end.
INSTANTIATE_TEST_SUITE_P(
    Service, RefusedServiceStart,
    testing::Values(RefusedStart{"MissingData", "", false, {}, "data.db: cannot be opened: No such file or directory"},
                    RefusedStart{"EmptyData", "", true, {}, "data.db: is empty"},
                    RefusedStart{
                        "DataCutShort", GoodData.substr(0, GoodData.size() - 4), true, {}, "lies outside the file"},
                    RefusedStart{"ListenOnNoAddress",
                                 GoodData,
                                 true,
                                 {"--listen", "localhost:0"},
                                 "cannot listen on localhost: not an IP address"}),
    CaseName<RefusedStart>);

struct BadCommandLine
{
    const char *name;
    std::vector<std::string> arguments;
    // At least the option's name, and in some rows the reason too, where the wording matters.
    std::string_view says;
};

class BadServiceCommandLine : public testing::TestWithParam<BadCommandLine>
{
};

// As the desktop program's: status 2 and one line.
TEST_P(BadServiceCommandLine, ExitsWithStatusTwoNamingTheOption)
{
    // The row's arguments go alone, with no data file or address added, so nothing else on the
    // line can be what is refused.
    const FinishedRun run = RunServiceProgram(GetParam().arguments);
    // Exactly 2 here, where a refused start may end with any status but 0.
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_NE(run.errors.find(GetParam().says), std::string::npos) << run.errors;
}

// Several rows sit one step outside a limit: port 65536 and head size 65536 are one over 65535,
// and burst 1000001 is one over 1000000. A rate of 0 is allowed, yet 1e-9 is not, because a rate
// other than 0 must be at least 0.001.
INSTANTIATE_TEST_SUITE_P(
    Service, BadServiceCommandLine,
    testing::Values(
        BadCommandLine{"ListenWithoutPort", {"--listen", "127.0.0.1"}, "--listen: not ADDRESS:PORT"},
        BadCommandLine{"PortTooLarge", {"--listen", "127.0.0.1:65536"}, "--listen: not ADDRESS:PORT"},
        BadCommandLine{
            "ProxyWithLeadingZero", {"--trusted-proxy", "127.0.0.01"}, "--trusted-proxy: not a dotted IPv4 address"},
        BadCommandLine{"NoThreads", {"--threads", "0"}, "--threads"},
        BadCommandLine{"HeadLimitTooSmall", {"--max-head-bytes", "100"}, "--max-head-bytes"},
        BadCommandLine{"HeadLimitOverWhatTheParserHolds", {"--max-head-bytes", "65536"}, "--max-head-bytes"},
        BadCommandLine{"NoHeadTime", {"--head-timeout", "0"}, "--head-timeout"},
        BadCommandLine{"IdleTimeNotANumber", {"--idle-timeout", "30s"}, "--idle-timeout"},
        BadCommandLine{"NoConnections", {"--max-connections", "0"}, "--max-connections"},
        BadCommandLine{"NegativeRate", {"--rate-limit", "-1"}, "--rate-limit"},
        // A token a billion seconds apart, times the burst, would overflow the clock.
        BadCommandLine{"RateTooSlowToCount",
                       {"--rate-limit", "1e-9"},
                       "--rate-limit: Value 1e-9 not 0 nor in range 0.001 to 1000000"},
        BadCommandLine{"RateNotANumber", {"--rate-limit", "fast"}, "--rate-limit"},
        BadCommandLine{"BurstTooLarge", {"--rate-burst", "1000001"}, "--rate-burst"},
        BadCommandLine{"NoBurst", {"--rate-burst", "0"}, "--rate-burst"},
        BadCommandLine{"UnknownOption", {"--port", "80"}, "--port"},
        // The installed country file layers only the installed data.
        BadCommandLine{"SecondDataBesideOwnDataAlone",
                       {"--data", "own.db", "--second-data", "city.mmdb"},
                       "--second-data: serves only beside --country-data"},
        BadCommandLine{"SecondDataBesideNoCountryData",
                       {"--country-data", "none", "--second-data", "city.mmdb"},
                       "--second-data: serves only beside --country-data"}),
    CaseName<BadCommandLine>);

} // namespace
