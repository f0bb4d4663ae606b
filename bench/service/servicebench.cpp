// The service's work for one request beside its floors, in one run: the lookup in each data file
// given, beside a bare binary search over the same addresses in ip2region's ranges; and the whole
// answer of the location route (query, lookup, names, JSON), beside a handler that only hands back
// an answer of the same size. Each iteration takes the next of the same random IPv4 addresses.
//   service_bench [BENCHMARK OPTIONS] [DATA FILE...]     (the build's ip2region.db when none)
#include "comparisonreporter.h"
#include "datafiles.h"
#include "ipv4address.h"
#include "regiondatabase.h"
#include "serviceroutes.h"

#include <algorithm>
#include <cstdio>
#include <random>

using namespace service;

namespace {

constexpr std::size_t AddressCount = 1 << 16;

struct Addresses
{
    std::vector<std::uint32_t> numbers;
    std::vector<std::string> targets; // of the location route
};

const Addresses &SameAddresses()
{
    static const Addresses addresses = [] {
        Addresses made;
        std::mt19937 random(20261216);
        for (std::size_t index = 0; index < AddressCount; ++index) {
            made.numbers.push_back(std::uint32_t(random()));
            made.targets.push_back("/service/getIpInfo.php?ip=" + FormatIpv4(made.numbers.back()));
        }
        return made;
    }();
    return addresses;
}

// The floor of a lookup: the first address of each ip2region range, searched for the address.
void BinarySearch(benchmark::State &state, const std::vector<std::uint32_t> &firsts)
{
    const Addresses &addresses = SameAddresses();
    std::size_t next = 0;
    for (auto _ : state) {
        const std::uint32_t address = addresses.numbers[next++ % AddressCount];
        benchmark::DoNotOptimize(std::ranges::upper_bound(firsts, address));
    }
}

void Lookup(benchmark::State &state, const LocationSource &source)
{
    const Addresses &addresses = SameAddresses();
    std::size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(source.Find(IpAddress::FromIpv4(addresses.numbers[next++ % AddressCount])));
}

void Answer(benchmark::State &state, const RequestHandler &handler)
{
    const Addresses &addresses = SameAddresses();
    std::size_t next = 0;
    for (auto _ : state) {
        const ServiceRequest request{"GET", addresses.targets[next++ % AddressCount], "192.0.2.1", {}, {}};
        benchmark::DoNotOptimize(handler(request));
    }
}

std::vector<std::uint32_t> RangeFirsts(const RegionDatabase &database)
{
    std::vector<std::uint32_t> firsts;
    for (std::size_t index = 0; index < database.BlockCount(); ++index)
        firsts.push_back(database.BlockAt(index).first);
    return firsts;
}

// What the data and names of one file need to live through the run.
struct BenchData
{
    std::string format;
    std::unique_ptr<ReloadableDatabase> database;
    std::unique_ptr<ServiceRoutes> routes;
};

} // namespace

int main(int argc, char *argv[])
{
    std::vector<std::string> files = StartBenchmarks(argc, argv, 5);
    if (files.empty())
        files.emplace_back(QUELLORY_SERVICE_DATA);

    auto shipped = RegionDatabase::Load(QUELLORY_SERVICE_DATA);
    if (!shipped) {
        std::fprintf(stderr, "%s\n", shipped.Why().c_str());
        return 1;
    }
    const std::vector<std::uint32_t> firsts = RangeFirsts(*shipped);
    WithSpread(benchmark::RegisterBenchmark("lookup/binary_search",
                                            [&](benchmark::State &state) { BinarySearch(state, firsts); }));
    const std::string cannedBody(230, 'x');
    const RequestHandler emptyHandler = [&cannedBody](const ServiceRequest &) {
        return ServiceResponse{200, "application/json;charset=UTF-8", cannedBody};
    };
    WithSpread(benchmark::RegisterBenchmark("answer/empty_handler",
                                            [&](benchmark::State &state) { Answer(state, emptyHandler); }));

    const PlaceNames names(SubdivisionNames::Load(IsoSubdivisionsFile, IsoSubdivisionsChinese).Value());
    std::vector<BenchData> loaded;
    std::vector<Comparison> comparisons;
    const LayeredSource::CountryCodeOf codeOf = [&names](const SourceRecord &record) {
        return names.RegistryCode(record);
    };
    // Each file alone, then the shipped data layered on the shipped country file, as the service
    // answers by default.
    std::vector<std::pair<DataFiles, std::string>> sets;
    for (const std::string &file : files)
        sets.emplace_back(DataFiles(file), "");
    DataFiles layers(QUELLORY_SERVICE_DATA);
    layers.country = QUELLORY_SERVICE_COUNTRY_DATA;
    sets.emplace_back(layers, "layered");
    for (const auto &[set, name] : sets) {
        auto source = LoadDataFiles(set, std::size_t{1} << 30, codeOf);
        if (!source) {
            std::fprintf(stderr, "%s\n", source.Why().c_str());
            return 1;
        }
        const std::string file =
            set.country ? set.detail.string() + " on " + set.country->string() : set.detail.string();
        BenchData data;
        data.format = name.empty() ? std::string(source->source->Format()) : name;
        data.database = std::make_unique<ReloadableDatabase>(std::move(source->source));
        // Without a rate limit, which would answer nearly every request of the run with 429.
        RouteSettings settings;
        settings.rateLimit.perSecond = 0;
        data.routes = std::make_unique<ServiceRoutes>(*data.database, names, std::move(settings));
        const ReloadableDatabase &database = *data.database;
        const ServiceRoutes &routes = *data.routes;
        WithSpread(
            benchmark::RegisterBenchmark(("lookup/" + data.format).c_str(), [&database](benchmark::State &state) {
                Lookup(state, *database.Snapshot());
            }));
        WithSpread(benchmark::RegisterBenchmark(("answer/" + data.format).c_str(), [&routes](benchmark::State &state) {
            Answer(state, [&routes](const ServiceRequest &request) { return routes.Answer(request); });
        }));
        comparisons.push_back({"lookup, " + data.format + " (" + file + ")", "lookup/" + data.format,
                               "lookup/binary_search", "", std::nullopt});
        comparisons.push_back(
            {"location answer, " + data.format, "answer/" + data.format, "answer/empty_handler", "", std::nullopt});
        loaded.push_back(std::move(data));
    }

    ComparisonReporter reporter(std::move(comparisons));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Failed() ? 1 : 0;
}
