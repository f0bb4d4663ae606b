// The service's work for one request beside its floors, in one run: the lookup in each data file
// given, beside a bare walk of the file's own search structure over the same addresses; and the whole
// answer of the location route (query, lookup, names, JSON), with the answers made once per record
// and with each answer made whole, beside a handler that only hands back an answer of the same size.
// Each iteration takes the next of the same random IPv4 addresses.
//   service_bench [BENCHMARK OPTIONS] [DATA FILE...]     (the build's ip2region.db when none)
#include "barelookups.h"
#include "comparisonreporter.h"
#include "datafileset.h"
#include "ipv4address.h"
#include "serviceroutes.h"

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

// The floor of a lookup: a bare walk of what it walks.
template <typename Walk> void BareWalk(benchmark::State &state, const Walk &walk)
{
    const Addresses &addresses = SameAddresses();
    std::size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(walk.Find(addresses.numbers[next++ % AddressCount]));
}

template <typename Walk> void RegisterBareWalk(const std::string &name, std::shared_ptr<const Walk> walk)
{
    WithSpread(benchmark::RegisterBenchmark(name.c_str(), [walk](benchmark::State &state) { BareWalk(state, *walk); }));
}

void RegisterBareWalk(const std::string &name, std::string_view format, const std::filesystem::path &file)
{
    if (format == "ip2region")
        RegisterBareWalk(name, std::make_shared<const BareRegionIndex>(file));
    else if (format == "mmdb")
        RegisterBareWalk(name, std::make_shared<const BareMmdbTree>(file));
    else if (format == "xdb")
        RegisterBareWalk(name, std::make_shared<const BareXdbIndex>(file));
    else
        RegisterBareWalk(name, std::make_shared<const BareIpdbTree>(file));
}

// Layered data looks the address up in the country file and in a detail file: its floor walks both.
struct BareLayers
{
    BareLayers(const std::filesystem::path &countryFile, const std::filesystem::path &detailFile)
        : country(countryFile), detail(detailFile)
    {
    }

    BareMmdbTree country;
    BareRegionIndex detail;

    std::uint64_t Find(std::uint32_t address) const
    {
        return std::uint64_t{country.Find(address)} + detail.Find(address);
    }
};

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

// Routes of the data, without a rate limit, which would answer nearly every request of the run with 429.
std::unique_ptr<ServiceRoutes> RoutesOf(const ReloadableDatabase &database, const PlaceNames &names,
                                        std::size_t answerArenaBytes)
{
    RouteSettings settings;
    settings.rateLimit.perSecond = 0;
    settings.answerArenaBytes = answerArenaBytes;
    return std::make_unique<ServiceRoutes>(database, names, std::move(settings));
}

void RegisterAnswer(const std::string &name, const ServiceRoutes &routes)
{
    WithSpread(benchmark::RegisterBenchmark(name.c_str(), [&routes](benchmark::State &state) {
        Answer(state, [&routes](const ServiceRequest &request) { return routes.Respond(request); });
    }));
}

// What the data and the routes of one set of files need to live through the run.
struct BenchData
{
    std::unique_ptr<ReloadableDatabase> database;
    std::unique_ptr<ServiceRoutes> perRecord;
    std::unique_ptr<ServiceRoutes> whole;
};

} // namespace

int main(int argc, char *argv[])
{
    std::vector<std::string> files = StartBenchmarks(argc, argv, 5);
    if (files.empty())
        files.emplace_back(QUELLORY_SERVICE_DATA);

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
    // Each file alone, named by its file, then the shipped data layered on the shipped country file,
    // as the service answers by default.
    std::vector<std::pair<DataFiles, std::string>> sets;
    for (const std::string &file : files)
        sets.emplace_back(DataFiles(file), std::filesystem::path(file).stem().string());
    DataFiles layers(QUELLORY_SERVICE_DATA);
    layers.country = QUELLORY_SERVICE_COUNTRY_DATA;
    sets.emplace_back(layers, "layered");
    for (const auto &[set, name] : sets) {
        auto source = LoadDataFiles(set, std::size_t{1} << 30, codeOf);
        if (!source) {
            std::fprintf(stderr, "%s\n", source.Why().c_str());
            return 1;
        }
        const std::string format(source->source->Format());
        const std::string file =
            set.country ? set.detail.string() + " on " + set.country->string() : set.detail.string();
        if (set.country)
            RegisterBareWalk("floor/" + name, std::make_shared<const BareLayers>(*set.country, set.detail));
        else
            RegisterBareWalk("floor/" + name, format, set.detail);
        BenchData data;
        data.database = std::make_unique<ReloadableDatabase>(std::move(source->source));
        data.perRecord = RoutesOf(*data.database, names, LocationAnswers::DefaultArenaBytes);
        data.whole = RoutesOf(*data.database, names, 0);
        const ReloadableDatabase &database = *data.database;
        WithSpread(benchmark::RegisterBenchmark(
            ("lookup/" + name).c_str(), [&database](benchmark::State &state) { Lookup(state, *database.Snapshot()); }));
        RegisterAnswer("answer/" + name, *data.perRecord);
        RegisterAnswer("answer/" + name + "/whole", *data.whole);
        const std::string walked = set.country
                                       ? "layered (" + file + "), beside bare walks of both files' search structures"
                                       : format + " (" + file + "), beside a bare walk of its search structure";
        comparisons.push_back({"lookup, " + walked, "lookup/" + name, "floor/" + name, "", std::nullopt});
        comparisons.push_back({"location answer, " + name + ", answers made once per record", "answer/" + name,
                               "answer/empty_handler", "", std::nullopt});
        comparisons.push_back({"location answer, " + name + ", answers made once per record beside answers made whole",
                               "answer/" + name, "answer/" + name + "/whole", "", std::nullopt});
        loaded.push_back(std::move(data));
    }

    ComparisonReporter reporter(std::move(comparisons));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Failed() ? 1 : 0;
}
