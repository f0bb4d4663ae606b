// --lookup with --data FILE answers from the file with no network, exactly as the service answers
// for that file alone: the same lines, the same JSON, for a file of each format.
#include "casetable.h"
#include "databasefile.h"
#include "ipdbfile.h"
#include "maxminddbfile.h"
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
    // Nests one network's values the way the layout does: names sit under a language key, and
    // subdivisions is an array, here with a single entry.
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
                     {"100.0.0.0/7", place("TW", "Taiwan", "TPE", "Taipei City", "Taipei", "Chunghwa")}};
    return MaxMindDbBytes(file).bytes;
}

std::string WrittenIpdb()
{
    IpdbFile file;
    file.ipVersion = 1;
    // The same outer networks as in the MaxMind DB file, so one address list suits both. Some
    // fields are left empty, so that the answers for missing names are compared too.
    file.ranges = {{"1.0.0.0/8", {"中国", "广东", "广州", "", "电信"}},
                   {"8.0.0.0/6", {"美国", "加利福尼亚州", "", "", ""}},
                   {"100.0.0.0/7", {"日本", "东京都", "东京", "", "NTT"}}};
    return IpdbBytes(file);
}

// 1,000 addresses: random ones, and random ones within the written networks.
std::string Addresses()
{
    // A fixed seed keeps the list the same on each run.
    std::mt19937 random(20261217);
    const auto part = [&random] { return std::to_string(random() % 256); };
    const char *const inside[] = {"1.", "1.2.", "8.", "9.", "10.", "11.", "100.", "101."};
    std::string list;
    for (int i = 0; i < 1000; ++i) {
        // Even rows start with any number from 0 to 255, odd rows with one of the prefixes inside.
        // Without the latter, few addresses would fall in the written networks, which cover only 7
        // of the 256 first numbers.
        std::string address = i % 2 == 0 ? part() + "." : inside[random() % std::size(inside)];
        // Fills up to three dots whatever the start: "1.2." gets one more part and "9." gets two.
        // The last part, which has no dot, is added below.
        while (std::count(address.begin(), address.end(), '.') < 3)
            address += part() + ".";
        list += address + part() + "\n";
    }
    return list;
}

struct FormatCase
{
    const char *name;
    // Gives the path of the file to use. Ready-made files ignore folder; the others are written
    // into it, so their path is good only while the folder lasts.
    std::string (*file)(const ScratchFolder &folder);
};

const FormatCase Formats[] = {
    {"Ip2region", [](const ScratchFolder &) { return std::string(QUELLORY_SERVICE_DATA); }},
    {"RegistryCountryMmdb", [](const ScratchFolder &) { return std::string(QUELLORY_COUNTRY_DATA); }},
    {"GeoIp2Mmdb", [](const ScratchFolder &folder) { return folder.Write("city.mmdb", WrittenMaxMindDb()).string(); }},
    {"Ipdb", [](const ScratchFolder &folder) { return folder.Write("city.ipdb", WrittenIpdb()).string(); }},
};

class OfflineData : public testing::TestWithParam<FormatCase>
{
};

TEST_P(OfflineData, AnswersAsTheServiceDoesForTheSameFile)
{
    // Declared before the service, so it is destroyed after it and the data file stays in place
    // while the service runs.
    const ScratchFolder folder;
    const std::string file = GetParam().file(folder);
    // Country data is turned off so that the service has this file alone to answer from, as the
    // offline run does.
    ServiceProcess service({"--data", file, "--country-data", "none"});
    const std::string base = Utf8(service.BaseUrl());
    const InputFile list(Addresses());
    for (const std::vector<std::string> &format : {std::vector<std::string>{}, {"--json"}}) {
        std::vector<std::string> options{"--lookup", "-"};
        options.insert(options.end(), format.begin(), format.end());
        // Must run before --data is added to the same options, or this run too would answer from
        // the file.
        const FinishedRun online = RunProgram(base, options, list.Path());
        options.insert(options.end(), {"--data", file});
        // Still given --service, which no request goes to: the file alone answers.
        const FinishedRun offline = RunProgram("http://127.0.0.1:9", options, list.Path());
        EXPECT_EQ(online.exitStatus, 0) << online.errors;
        EXPECT_EQ(offline.exitStatus, 0) << offline.errors;
        // Guards the comparison below, which two equally empty outputs would pass. It also holds
        // both formats to one line for each address.
        ASSERT_EQ(Lines(offline.output).size(), 1000u);
        EXPECT_EQ(offline.output, online.output);
    }
    const FinishedRun one = RunProgram("http://127.0.0.1:9", {"--lookup", "1.2.3.4", "--data", file});
    EXPECT_EQ(one.output, RunProgram(base, {"--lookup", "1.2.3.4"}).output);
}

INSTANTIATE_TEST_SUITE_P(Formats, OfflineData, testing::ValuesIn(Formats), CaseName<FormatCase>);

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
    // Kept out of the table because only the start of the message is fixed here: the program's
    // name and the file's path. What follows is left to the reader of the file, as long as it
    // stays on one line.
    const FinishedRun run = RunProgram("http://127.0.0.1:9", {"--lookup", "1.2.3.4", "--data", broken});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(run.errors.starts_with("quellory: " + broken + ": ")) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1);
}

} // namespace
