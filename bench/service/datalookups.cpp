// Lookups a second of each data file given, over the same random IPv4 addresses, and answers a
// second (lookup, Chinese names and the JSON answer), each as median [min .. max] of the runs.
// Not a test: figures for a quiet machine.
//   data_lookups [--runs N] FILE...
#include "locationdata.h"
#include "locationjson.h"
#include "placenames.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace service;

namespace {

constexpr std::size_t Addresses = 1'000'000;

struct Spread
{
    double median, min, max;
};

// Takes a copy, as it sorts the values. They must not be empty; main sees to that by making at
// least one run.
Spread SpreadOf(std::vector<double> values)
{
    std::ranges::sort(values);
    // An even count gives the upper of the two middle values: of 4 runs, the third lowest.
    return {values[values.size() / 2], values.front(), values.back()};
}

// Per second, the runs of work over every address.
template <typename Work> Spread Rate(int runs, const std::vector<IpAddress> &addresses, Work work)
{
    std::vector<double> rates;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // Sums what work returns, 0 or 1 for a lookup and the text's length for an answer, so that
        // each result is used.
        std::size_t found = 0;
        for (const IpAddress &address : addresses)
            found += work(address);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // A million addresses in 0.25 seconds make a rate of 4,000,000.
        rates.push_back(double(addresses.size()) / took.count());
        // Keeps the work from being optimised away.
        if (found == std::size_t(-1))
            std::puts("");
    }
    return SpreadOf(rates);
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 5;
    std::vector<std::string> files;
    for (int index = 1; index < argc; ++index) {
        // A last argument of --runs with no number after it is taken as a file name. Counts below
        // 1 become 1, while text that is no number makes std::stoi throw.
        if (std::string(argv[index]) == "--runs" && index + 1 < argc)
            runs = std::max(1, std::stoi(argv[++index]));
        else
            files.emplace_back(argv[index]);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: data_lookups [--runs N] FILE...\n");
        return 2;
    }
    // The fixed seed gives the same addresses in every run of the program, as the standard fixes
    // what std::mt19937 yields, so figures can be compared between files and between runs.
    std::mt19937 random(20261216);
    std::vector<IpAddress> addresses;
    for (std::size_t index = 0; index < Addresses; ++index)
        addresses.push_back(IpAddress::FromIpv4(std::uint32_t(random())));
    // std::get throws std::bad_variant_access if Load gave its other alternative, which ends the
    // program before anything is measured.
    const PlaceNames names(
        std::get<SubdivisionNames>(SubdivisionNames::Load(IsoSubdivisionsFile, IsoSubdivisionsChinese)));

    std::printf("%-10s %-28s %-28s %s\n", "format", "lookups/s", "answers/s", "file");
    for (const std::string &file : files) {
        auto loaded = LoadLocationSource(file, std::size_t{1} << 30);
        // The first file that fails to load ends the program; the rows already printed for earlier
        // files stand.
        if (const std::string *failure = std::get_if<std::string>(&loaded)) {
            std::fprintf(stderr, "%s\n", failure->c_str());
            return 1;
        }
        // Refers to what loaded holds, so loaded must live until both rates are measured.
        const LocationSource &source = *std::get<0>(loaded);
        const Spread lookups =
            Rate(runs, addresses, [&](const IpAddress &address) { return source.Find(address).has_value(); });
        // This rate includes the lookup measured above, so it shows the cost of a whole answer and
        // not just of the names and the JSON. An address without a record still gets its answer
        // made, from an empty optional.
        const Spread answers = Rate(runs, addresses, [&](const IpAddress &address) {
            const std::optional<SourceRecord> record = source.Find(address);
            return LocationJson(record ? std::optional(names.Name(*record)) : std::nullopt, FormatIpAddress(address))
                .size();
        });
        char lookupText[64];
        char answerText[64];
        std::snprintf(lookupText, sizeof lookupText, "%.0f [%.0f .. %.0f]", lookups.median, lookups.min, lookups.max);
        std::snprintf(answerText, sizeof answerText, "%.0f [%.0f .. %.0f]", answers.median, answers.min, answers.max);
        std::printf("%-10s %-28s %-28s %s\n", std::string(source.Format()).c_str(), lookupText, answerText,
                    file.c_str());
    }
    return 0;
}
