// The answers made once per record: the same bytes as answers made whole, for every kind of record
// and whatever arena they have, and shared by threads that answer at once.
#include "anyformat.h"
#include "casetable.h"
#include "databasefile.h"
#include "datafileset.h"
#include "ip2regionsource.h"
#include "ipdbfile.h"
#include "locationanswers.h"
#include "locationjson.h"
#include "maxminddbfile.h"
#include "succeeded.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace service;

namespace {

// Case rows print by their names.
using ::PrintTo;

// The names of the system's iso-codes, as the service names places.
const PlaceNames &SystemPlaceNames()
{
    static const PlaceNames names(SubdivisionNames::Load(IsoSubdivisionsFile, IsoSubdivisionsChinese).Value());
    return names;
}

std::shared_ptr<const LocationSource> LoadOrFail(const std::filesystem::path &file)
{
    LoadedSource loaded = LoadLocationSource(file, DefaultMaxDataBytes);
    EXPECT_TRUE(Succeeded(loaded));
    return loaded ? std::move(loaded).Value() : nullptr;
}

std::shared_ptr<const LocationSource> ShippedRegionData() { return LoadOrFail(QUELLORY_SERVICE_DATA); }

std::shared_ptr<const LocationSource> ShippedCountryData() { return LoadOrFail(QUELLORY_SERVICE_COUNTRY_DATA); }

std::shared_ptr<const LocationSource> Layered(const DataFiles &files)
{
    auto loaded = LoadDataFiles(files, DefaultMaxDataBytes,
                                [](const SourceRecord &record) { return SystemPlaceNames().RegistryCode(record); });
    EXPECT_TRUE(Succeeded(loaded));
    return loaded ? loaded->source : nullptr;
}

// The service's default data: ip2region on the registries' countries.
std::shared_ptr<const LocationSource> ShippedLayers()
{
    DataFiles files(QUELLORY_SERVICE_DATA);
    files.country = QUELLORY_SERVICE_COUNTRY_DATA;
    return Layered(files);
}

MmdbValue CountryCode(const char *code) { return MmdbMap({{"country_code", MmdbString(code)}}); }

// Every way a layered answer is made: 1.0.0.0/16 lies in Australia by the registries, but in China by
// ip2region, which gives the country alone; 2.0.0.0/16 agrees; 3.0.0.0/16 the registries lack.
std::shared_ptr<const LocationSource> WrittenLayers()
{
    const ScratchFolder folder;
    MmdbFile country;
    country.ipVersion = 4;
    country.networks = {{"1.0.0.0/16", CountryCode("AU")}, {"2.0.0.0/16", CountryCode("CN")}};
    DataFiles files(
        folder.Write("detail.db", DatabaseBytes({{0x01000000, 0x0100ffff, "中国|0|广东省|广州市|电信", 2140},
                                                 {0x02000000, 0x0200ffff, "中国|0|广东省|深圳市|联通"},
                                                 {0x03000000, 0x0300ffff, "美国|0|0|0|Level3"}})));
    files.country = folder.Write("country.mmdb", MaxMindDbBytes(country).bytes);
    return Layered(files);
}

MmdbValue Named(const char *english) { return MmdbMap({{"names", MmdbMap({{"en", MmdbString(english)}})}}); }

// GeoIP2's layout of both families, with names that JSON escapes.
std::shared_ptr<const LocationSource> WrittenCities()
{
    const MmdbValue mountainView = MmdbMap({
        {"city",
         MmdbMap({{"geoname_id", MmdbUint32(5375480)}, {"names", MmdbMap({{"en", MmdbString("Mountain View")}})}})},
        {"country",
         MmdbMap({{"iso_code", MmdbString("US")}, {"names", MmdbMap({{"en", MmdbString("United States")}})}})},
        {"subdivisions", MmdbArray({MmdbMap({{"iso_code", MmdbString("CA")}})})},
        {"traits", MmdbMap({{"isp", MmdbString("Google")}})},
    });
    const MmdbValue escaped = MmdbMap({{"city", Named("Quote\" back\\slash \x01")}, {"country", Named("Nowhere")}});
    MmdbFile file;
    file.networks = {{"1.0.0.0/24", mountainView}, {"1.0.1.0/24", escaped}, {"2001:db8::/32", mountainView}};
    const ScratchFolder folder;
    return LoadOrFail(folder.Write("city.mmdb", MaxMindDbBytes(file).bytes));
}

std::shared_ptr<const LocationSource> WrittenIpdb()
{
    IpdbFile file;
    file.ranges = {{"1.0.0.0/24", {"中国", "广东省", "广州市", "", "电信"}},
                   {"2001:db8::/32", {"Doc", "", "", "", ""}}};
    const ScratchFolder folder;
    return LoadOrFail(folder.Write("data.ipdb", IpdbBytes(file)));
}

// A source that keeps no keys, as one of another program might: its answers are made whole.
class KeylessSource final : public LocationSource
{
public:
    std::optional<SourceRecord> Find(const IpAddress &address) const override
    {
        if (address.family != IpAddress::Family::V4 || address.Ipv4() >> 24 != 1)
            return std::nullopt;
        return SourceRecord{.countryCode = "AU", .country = "Australia", .city = "Brisbane"};
    }
    bool HoldsIpv4() const override { return true; }
    bool HoldsIpv6() const override { return false; }
    std::string_view Format() const override { return "keyless"; }
    std::size_t Ranges() const override { return 1; }
    std::optional<std::chrono::system_clock::time_point> BuiltAt() const override { return std::nullopt; }
};

std::shared_ptr<const LocationSource> Keyless() { return std::make_shared<const KeylessSource>(); }

std::vector<IpAddress> AddressesOf(std::initializer_list<const char *> texts)
{
    std::vector<IpAddress> addresses;
    for (const char *text : texts)
        addresses.push_back(*ParseIpAddress(text));
    return addresses;
}

// Random ones over the whole IPv4 range, and its ends.
std::vector<IpAddress> RandomIpv4()
{
    std::vector<IpAddress> addresses = AddressesOf({"0.0.0.0", "255.255.255.255"});
    std::mt19937 random(20261217);
    for (int count = 0; count < 4096; ++count)
        addresses.push_back(IpAddress::FromIpv4(std::uint32_t(random())));
    return addresses;
}

std::vector<IpAddress> LayerAddresses()
{
    return AddressesOf({"1.0.0.1", "1.0.200.1", "2.0.0.1", "2.0.9.9", "3.0.0.1", "4.0.0.1"});
}

std::vector<IpAddress> BothFamilies()
{
    return AddressesOf({"1.0.0.1", "1.0.0.200", "1.0.1.1", "::ffff:1.0.0.1", "9.9.9.9", "2001:db8::1",
                        "2001:db8:ffff::", "2001:db9::1"});
}

struct AnswerCase
{
    const char *name;
    std::shared_ptr<const LocationSource> (*source)();
    std::vector<IpAddress> (*addresses)();
};

class PerRecordAnswers : public testing::TestWithParam<AnswerCase>
{
};

TEST_P(PerRecordAnswers, AreTheWholeAnswersByteForByte)
{
    const std::shared_ptr<const LocationSource> source = GetParam().source();
    ASSERT_TRUE(source);
    const PlaceNames &names = SystemPlaceNames();
    const std::vector<IpAddress> addresses = GetParam().addresses();
    // An arena for every record, for one record's answer, and for none.
    for (const std::size_t arena : {LocationAnswers::DefaultArenaBytes, std::size_t{300}, std::size_t{0}}) {
        const LocationAnswers answers(source, names, arena);
        // The first round makes the records' answers, the second finds them kept.
        for (int round = 0; round < 2; ++round) {
            for (const IpAddress &address : addresses) {
                ASSERT_EQ(answers.Answer(address), LocationJsonOf(*source, names, address))
                    << FormatIpAddress(address) << " with an arena of " << arena << " bytes, round " << round;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LocationAnswers, PerRecordAnswers,
                         testing::Values(AnswerCase{"ShippedIp2region", ShippedRegionData, RandomIpv4},
                                         AnswerCase{"ShippedCountryFile", ShippedCountryData, RandomIpv4},
                                         AnswerCase{"ShippedLayers", ShippedLayers, RandomIpv4},
                                         AnswerCase{"EveryWayOfLayering", WrittenLayers, LayerAddresses},
                                         AnswerCase{"MaxMindDbOfBothFamilies", WrittenCities, BothFamilies},
                                         AnswerCase{"IpdbOfBothFamilies", WrittenIpdb, BothFamilies},
                                         AnswerCase{"SourceOfNoKeys", Keyless, RandomIpv4}),
                         CaseName<AnswerCase>);

// Two records of one key, as no file gives them: what is kept shows.
class OneKeyTwoCities final : public LocationSource
{
public:
    std::optional<SourceRecord> Find(const IpAddress &address) const override
    {
        return SourceRecord{.city = address.Ipv4() == 1 ? "First" : "Second", .key = 7};
    }
    bool HoldsIpv4() const override { return true; }
    bool HoldsIpv6() const override { return false; }
    std::string_view Format() const override { return "stub"; }
    std::size_t Ranges() const override { return 1; }
    std::optional<std::chrono::system_clock::time_point> BuiltAt() const override { return std::nullopt; }
};

TEST(LocationAnswers, ARecordsAnswerIsMadeOnceWhereThereIsRoom)
{
    const auto source = std::make_shared<const OneKeyTwoCities>();
    const PlaceNames names;
    const LocationAnswers kept(source, names);
    const LocationAnswers whole(source, names, 0);
    for (const LocationAnswers *answers : {&kept, &whole})
        EXPECT_NE(answers->Answer(IpAddress::FromIpv4(1)).find(R"("city":"First")"), std::string::npos);
    EXPECT_NE(kept.Answer(IpAddress::FromIpv4(2)).find(R"("city":"First",)"), std::string::npos);
    EXPECT_NE(whole.Answer(IpAddress::FromIpv4(2)).find(R"("city":"Second",)"), std::string::npos);
}

// Each thread answers every address in the same order, so that they race to keep the same records;
// none may see an answer another has half made.
TEST(LocationAnswers, ThreadsAnsweringAtOnceGetTheWholeAnswers)
{
    const std::shared_ptr<const LocationSource> source = ShippedLayers();
    ASSERT_TRUE(source);
    const PlaceNames &names = SystemPlaceNames();
    const std::vector<IpAddress> addresses = RandomIpv4();
    std::vector<std::string> expected;
    for (const IpAddress &address : addresses)
        expected.push_back(LocationJsonOf(*source, names, address));
    const LocationAnswers answers(source, names);
    constexpr std::size_t Threads = 4;
    std::array<std::size_t, Threads> wrong{};
    {
        std::vector<std::jthread> threads;
        for (std::size_t thread = 0; thread < Threads; ++thread) {
            threads.emplace_back([&, thread] {
                for (std::size_t index = 0; index < addresses.size(); ++index)
                    wrong[thread] += answers.Answer(addresses[index]) != expected[index];
            });
        }
    }
    EXPECT_EQ(wrong, (std::array<std::size_t, Threads>{}));
}

} // namespace
