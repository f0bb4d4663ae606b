// --lookup with --data FILE answers from the file with no network, exactly as the service answers
// for that file alone: the same lines, the same JSON, for a file of each format.
#include "casetable.h"
#include "databasefile.h"
#include "ipdbfile.h"
#include "maxminddbfile.h"
#include "ownversion.h"
#include "serviceprocess.h"
#include "terminalprogram.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Case rows print by their names.
using ::PrintTo;

// A GeoIP2 layout with English names, subdivisions, cities and operators, as DB-IP and GeoLite2 write it.
std::string WrittenMaxMindDb()
{
    const auto place = [](const char *code, const char *country, const char *subdivisionCode, const char *subdivision,
                          const char *city, const char *isp) {
        return MmdbMap(
            {{"country", MmdbMap({{"iso_code", MmdbString(code)}, {"names", MmdbMap({{"en", MmdbString(country)}})}})},
             {"subdivisions", MmdbArray({MmdbMap({{"iso_code", MmdbString(subdivisionCode)},
                                                  {"names", MmdbMap({{"en", MmdbString(subdivision)}})}})})},
             {"city", MmdbMap({{"names", MmdbMap({{"en", MmdbString(city)}})}})},
             {"traits", MmdbMap({{"isp", MmdbString(isp)}})}});
    };
    MmdbFile file;
    file.networks = {{"1.0.0.0/8", place("US", "United States", "CA", "California", "Los Angeles", "Example Net")},
                     {"1.2.0.0/16", place("CN", "China", "GD", "Guangdong", "Guangzhou", "China Telecom")},
                     {"8.0.0.0/6", place("DE", "Germany", "BE", "Land Berlin", "Berlin", "Beispiel AG")},
                     {"100.0.0.0/7", place("TW", "Taiwan", "TPE", "Taipei City", "Taipei", "Chunghwa")},
                     {"2001:db8::/32", place("JP", "Japan", "13", "Tokyo", "Tokyo", "Example KK")}};
    return MaxMindDbBytes(file).bytes;
}

std::string WrittenIpdb()
{
    IpdbFile file;
    file.ipVersion = 1;
    file.ranges = {{"1.0.0.0/8", {"中国", "广东", "广州", "", "电信"}},
                   {"8.0.0.0/6", {"美国", "加利福尼亚州", "", "", ""}},
                   {"100.0.0.0/7", {"日本", "东京都", "东京", "", "NTT"}}};
    return IpdbBytes(file);
}

// Names that the reading of an answer changes: the members' own names inside them, double quotes,
// colons and backslashes, control characters and bytes that are not UTF-8.
std::string WrittenAwkwardIpdb()
{
    IpdbFile file;
    file.ipVersion = 1;
    file.ranges = {{"1.0.0.0/8", {"中国country", "广东\"省\":region", "city:\\ip", "", "ipisp\x01\x1b[2J"}},
                   {"8.0.0.0/6", {"\"美国\"", "加州\xE4\xB8", "\xC0\xAF\xED\xA0\x80\xFF", "", "area\\\"x"}},
                   {"100.0.0.0/7", {"", "", "", "", "country_id:ip"}}};
    return IpdbBytes(file);
}

// 1,000 addresses: random ones, and random ones within the written networks.
std::string Addresses()
{
    std::mt19937 random(20261217);
    const auto part = [&random] { return std::to_string(random() % 256); };
    const char *const inside[] = {"1.", "1.2.", "8.", "9.", "10.", "11.", "100.", "101."};
    std::string list;
    for (int i = 0; i < 1000; ++i) {
        std::string address = i % 2 == 0 ? part() + "." : inside[random() % std::size(inside)];
        while (std::count(address.begin(), address.end(), '.') < 3)
            address += part() + ".";
        list += address + part() + "\n";
    }
    return list;
}

// The last line of a list's standard error: how many failed of how many, by reason, which names
// neither the service nor the file.
std::string FailureSummary(const std::string &errors)
{
    const std::vector<std::string> lines = Lines(errors);
    return lines.empty() ? std::string() : lines.back();
}

struct FormatCase
{
    const char *name;
    std::string (*file)(const ScratchFolder &folder);
};

const FormatCase Formats[] = {
    {"Ip2region", [](const ScratchFolder &) { return std::string(QUELLORY_SERVICE_DATA); }},
    {"RegistryCountryMmdb", [](const ScratchFolder &) { return std::string(QUELLORY_COUNTRY_DATA); }},
    {"GeoIp2Mmdb", [](const ScratchFolder &folder) { return folder.Write("city.mmdb", WrittenMaxMindDb()).string(); }},
    {"Ipdb", [](const ScratchFolder &folder) { return folder.Write("city.ipdb", WrittenIpdb()).string(); }},
    {"AwkwardNames",
     [](const ScratchFolder &folder) { return folder.Write("odd.ipdb", WrittenAwkwardIpdb()).string(); }},
};

class OfflineData : public testing::TestWithParam<FormatCase>
{
};

TEST_P(OfflineData, AnswersAsTheServiceDoesForTheSameFile)
{
    const ScratchFolder folder;
    const std::string file = GetParam().file(folder);
    ServiceProcess service({"--data", file, "--country-data", "none"});
    const std::string base = Utf8(service.BaseUrl());
    const InputFile list(Addresses());
    for (const std::vector<std::string> &format : {std::vector<std::string>{}, {"--json"}}) {
        std::vector<std::string> options{"--lookup", "-"};
        options.insert(options.end(), format.begin(), format.end());
        const FinishedRun online = RunProgram(base, options, list.Path());
        options.insert(options.end(), {"--data", file});
        // Still given --service, which no request goes to: the file alone answers.
        const FinishedRun offline = RunProgram("http://127.0.0.1:9", options, list.Path());
        // An address that the data holds no place for fails either way, saying so.
        EXPECT_EQ(offline.exitStatus, online.exitStatus) << offline.errors;
        EXPECT_EQ(FailureSummary(offline.errors), FailureSummary(online.errors));
        ASSERT_EQ(Lines(offline.output).size(), 1000u);
        EXPECT_EQ(offline.output, online.output);
    }
    const FinishedRun one = RunProgram("http://127.0.0.1:9", {"--lookup", "1.2.3.4", "--data", file});
    EXPECT_EQ(one.output, RunProgram(base, {"--lookup", "1.2.3.4"}).output);
}

INSTANTIATE_TEST_SUITE_P(Formats, OfflineData, testing::ValuesIn(Formats), CaseName<FormatCase>);

// Given a country file too, the program layers the two as the service does when given both: its
// answers are the service's, line for line, and not those of the detail file alone.
TEST(OfflineDataLayered, AnswersAsTheServiceGivenBothFiles)
{
    ServiceProcess service({"--data", QUELLORY_SERVICE_DATA, "--country-data", QUELLORY_COUNTRY_DATA});
    const InputFile list(Addresses());
    const FinishedRun online = RunProgram(Utf8(service.BaseUrl()), {"--lookup", "-"}, list.Path());
    const FinishedRun layered = RunProgram(
        "http://127.0.0.1:9",
        {"--lookup", "-", "--data", QUELLORY_SERVICE_DATA, "--country-data", QUELLORY_COUNTRY_DATA}, list.Path());
    const FinishedRun alone =
        RunProgram("http://127.0.0.1:9", {"--lookup", "-", "--data", QUELLORY_SERVICE_DATA, "--country-data", "none"},
                   list.Path());
    EXPECT_EQ(layered.exitStatus, online.exitStatus) << layered.errors;
    EXPECT_EQ(FailureSummary(layered.errors), FailureSummary(online.errors));
    ASSERT_EQ(Lines(layered.output).size(), 1000u);
    EXPECT_EQ(layered.output, online.output);
    EXPECT_NE(alone.output, online.output);
    // One address on its own, which reads both files as they lie, answers as the list does.
    const FinishedRun one = RunProgram("http://127.0.0.1:9", {"--lookup", "1.2.3.4", "--data", QUELLORY_SERVICE_DATA,
                                                              "--country-data", QUELLORY_COUNTRY_DATA});
    EXPECT_EQ(one.output, RunProgram(Utf8(service.BaseUrl()), {"--lookup", "1.2.3.4"}).output);
    const FinishedRun without = RunProgram("http://127.0.0.1:9", {"--lookup", "1.2.3.4", "--country-data", "x.mmdb"});
    EXPECT_EQ(without.exitStatus, 2);
    EXPECT_EQ(without.errors, "quellory: --country-data goes with --data\n");
}

// A list of many batches, answered on two threads as on one: every line in its place, each failure
// where its line was, with blank lines, comments, lines that are not ASCII and lines too long among them.
TEST(OfflineDataList, OfManyBatchesKeepsItsOrderOnTwoThreads)
{
    std::mt19937 random(20261218);
    const auto part = [&random] { return std::to_string(random() % 256); };
    std::string list;
    std::vector<std::string> asked; // each answer line's address, in order
    for (int i = 0; i < 40000; ++i) {
        switch (i % 997) {
        case 1:
            list += "# a comment\n\n";
            continue;
        case 2:
            list += "  not.an.address \n";
            asked.push_back("not.an.address");
            continue;
        case 3:
            list += "\u00a01.2.3.4\n"; // a blank that is not ASCII, which the general path reads
            asked.push_back("1.2.3.4");
            continue;
        case 4:
            list += std::string(5000, '1') + "\n";
            asked.push_back(std::string(1024, '1')); // the start that is kept of a line too long
            continue;
        }
        const std::string address = std::to_string(1 + random() % 222) + "." + part() + "." + part() + "." + part();
        list += address + "\n";
        asked.push_back(address);
    }
    const InputFile input(list);
    std::vector<FinishedRun> runs;
    for (const char *jobs : {"1", "4"}) {
        runs.push_back(
            RunProgram("http://127.0.0.1:9",
                       {"--lookup", "-", "--jobs", jobs, "--data", QUELLORY_SERVICE_DATA, "--country-data", "none"},
                       input.Path()));
        const std::vector<std::string> lines = Lines(runs.back().output);
        ASSERT_EQ(lines.size(), asked.size()) << jobs;
        for (std::size_t index = 0; index < lines.size(); ++index)
            ASSERT_EQ(lines[index].substr(0, lines[index].find('\t')), asked[index]) << jobs << ", line " << index;
    }
    EXPECT_EQ(runs[1].output, runs[0].output);
    EXPECT_EQ(runs[1].exitStatus, 1);
    EXPECT_EQ(runs[1].exitStatus, runs[0].exitStatus);
    EXPECT_EQ(FailureSummary(runs[1].errors), FailureSummary(runs[0].errors));
}

// IPv6, IPv4-mapped addresses among them, where the file holds IPv6: the service's answers again.
TEST(OfflineDataIpv6, AnsweredAsTheServiceDoes)
{
    const ScratchFolder folder;
    const std::string file = folder.Write("city.mmdb", WrittenMaxMindDb()).string();
    ServiceProcess service({"--data", file, "--country-data", "none"});
    const InputFile list("2001:db8::1\n2001:DB8:0:0:0:0:0:2\n::ffff:1.2.3.4\n2001:4860::1\n");
    for (const std::vector<std::string> &format : {std::vector<std::string>{}, {"--json"}}) {
        std::vector<std::string> options{"--lookup", "-"};
        options.insert(options.end(), format.begin(), format.end());
        const FinishedRun online = RunProgram(Utf8(service.BaseUrl()), options, list.Path());
        options.insert(options.end(), {"--data", file});
        const FinishedRun offline = RunProgram("http://127.0.0.1:9", options, list.Path());
        // 2001:4860::1 lies in no network of the file.
        EXPECT_EQ(offline.exitStatus, 1) << offline.errors;
        EXPECT_EQ(online.exitStatus, 1) << online.errors;
        EXPECT_EQ(FailureSummary(offline.errors),
                  "quellory: 1 of 4 addresses failed: the data holds no place for this address (1)");
        EXPECT_EQ(FailureSummary(online.errors), FailureSummary(offline.errors));
        EXPECT_EQ(offline.output, online.output);
    }
    const FinishedRun offline = RunProgram("http://127.0.0.1:9", {"--lookup", "-", "--data", file}, list.Path());
    const std::vector<std::string> lines = Lines(offline.output);
    ASSERT_EQ(lines.size(), 4u) << offline.output;
    EXPECT_EQ(lines[1], "2001:db8::2\t日本\t\t东京都\tTokyo\tExample KK");
    // An IPv4-mapped address leads to its IPv4 network.
    const FinishedRun ipv4 =
        RunProgram("http://127.0.0.1:9", {"--lookup", "-", "--data", file}, InputFile("1.2.3.4\n").Path());
    EXPECT_EQ(lines[2], "::ffff:" + ipv4.output.substr(0, ipv4.output.size() - 1));
    EXPECT_NE(ipv4.output.find("\t中国\t"), std::string::npos) << ipv4.output;
}

// A file of IPv4 alone cannot answer IPv6: each such address fails, saying so.
TEST(OfflineDataIpv6, FromAFileOfIpv4AloneFails)
{
    for (const std::string file : {QUELLORY_SERVICE_DATA, QUELLORY_COUNTRY_DATA}) {
        const FinishedRun one = RunProgram("http://127.0.0.1:9", {"--lookup", "2001:db8::1", "--data", file});
        EXPECT_EQ(one.exitStatus, 1);
        EXPECT_EQ(one.output, "");
        EXPECT_EQ(one.errors, "quellory: 2001:db8::1: the data holds no IPv6 addresses (data " + file + ")\n");

        const InputFile list("::ffff:1.2.3.4\n");
        const FinishedRun json =
            RunProgram("http://127.0.0.1:9", {"--lookup", "-", "--json", "--data", file}, list.Path());
        EXPECT_EQ(json.exitStatus, 1);
        EXPECT_EQ(json.output, "{\"address\":\"::ffff:1.2.3.4\",\"error\":\"the data holds no IPv6 addresses\"}\n");
    }
}

// --version --data tells what the file is: its format, when it was built, by its own metadata, and
// how many address ranges lead to a record.
TEST(OfflineDataFile, VersionTellsWhatItIs)
{
    const ScratchFolder folder;
    const struct
    {
        std::string file;
        std::string facts;
    } cases[] = {
        {folder.Write("city.mmdb", WrittenMaxMindDb()).string(),
         // 1.2.0.0/16 cuts 1.0.0.0/8 into nine: twelve in all.
         "format: mmdb\nbuilt: 2026-05-28 20:26:40 UTC\nranges: 12\n"},
        {folder.Write("city.ipdb", WrittenIpdb()).string(),
         "format: ipdb\nbuilt: 2021-09-24 02:40:34 UTC\nranges: 3\n"},
    };
    for (const auto &row : cases) {
        const FinishedRun run = RunProgram("http://127.0.0.1:9", {"--version", "--data", row.file});
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.output, "quellory " + OwnVersion + "\n" + row.facts);
        EXPECT_EQ(run.errors, "");
    }
    const FinishedRun missing = RunProgram("http://127.0.0.1:9", {"--version", "--data", "/nonexistent"});
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_EQ(missing.output, "");
    EXPECT_EQ(missing.errors, "quellory: /nonexistent: cannot be opened: No such file or directory\n");
}

TEST(OfflineDataFile, ThatCannotBeUsedIsOneLineAndStatusTwo)
{
    const ScratchFolder folder;
    const std::string broken = folder.Write("broken.mmdb", "not a location database").string();
    const struct
    {
        std::vector<std::string> options;
        std::string errors;
    } cases[] = {
        {{"--lookup", "1.2.3.4", "--data", "/nonexistent"},
         "quellory: /nonexistent: cannot be opened: No such file or directory\n"},
        {{"--my-address", "--data", broken}, "quellory: --data goes with --lookup or --annotate\n"},
    };
    for (const auto &row : cases) {
        const FinishedRun run = RunProgram("http://127.0.0.1:9", row.options);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, row.errors);
    }
    const FinishedRun run = RunProgram("http://127.0.0.1:9", {"--lookup", "1.2.3.4", "--data", broken});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(run.errors.starts_with("quellory: " + broken + ": ")) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1);
}

} // namespace
