// MaxMind DB files whose records share one map: loading reads a shared record once, and refuses a
// file whose records would each walk a large shared map again, whatever its keys.
#include "anyformat.h"
#include "casetable.h"
#include "databasefile.h"
#include "maxminddbfile.h"
#include "maxminddbsource.h"

#include <gtest/gtest.h>

#include <set>

using namespace service;

namespace {

// Case rows print by their names.
using ::PrintTo;

constexpr std::size_t Records = 1024;

// A map whose members that no reader looks for, two bytes each (an empty key and an empty text),
// come before those that follow.
MmdbValue AfterUnread(std::size_t unreadMembers, std::vector<std::pair<std::string, MmdbValue>> following)
{
    std::vector<std::pair<std::string, MmdbValue>> members(unreadMembers, {"", MmdbString("")});
    members.insert(members.end(), following.begin(), following.end());
    return MmdbMap(members);
}

// Australia after unreadMembers: as a GeoIP2 country, and as a record of ip-location-db's layout.
MmdbValue Country(std::size_t unreadMembers)
{
    return AfterUnread(unreadMembers,
                       {{"iso_code", MmdbString("AU")},
                        {"names", MmdbMap({{"en", MmdbString("Australia")}, {"zh-CN", MmdbString("澳大利亚")}})}});
}
MmdbValue FlatRecord(std::size_t unreadMembers)
{
    return AfterUnread(unreadMembers, {{"country_code", MmdbString("AU")}});
}

// A pointer to the shared map; the number after it, which no reader reaches, keeps the writer from
// writing the records as one.
MmdbValue PointerRecord(std::size_t record)
{
    return {MmdbPointer(0, 1).bytes + MmdbUint32(std::uint32_t(record)).bytes};
}

// A record of its own whose country is the shared map.
MmdbValue CountryRecord(std::size_t record)
{
    return MmdbMap({{"country", MmdbPointer(0, 1)}, {"record", MmdbUint32(std::uint32_t(record))}});
}

// The address of record's network: 1.0.0.0/24 for the first, 1.0.1.0/24 for the next...
std::string Network(std::size_t record)
{
    return "1." + std::to_string(record / 256) + "." + std::to_string(record % 256) + ".0";
}

// The shared map at the data section's start, under 10.0.0.0/8, and Records networks after it.
std::string SharedMapFile(const MmdbValue &shared, MmdbValue (*record)(std::size_t))
{
    MmdbFile file;
    file.ipVersion = 4;
    file.networks.push_back({"10.0.0.0/8", shared});
    for (std::size_t index = 0; index < Records; ++index)
        file.networks.push_back({Network(index) + "/24", record(index)});
    return MaxMindDbBytes(file).bytes;
}

struct SharedCase
{
    const char *name;
    MmdbValue shared;
    MmdbValue (*record)(std::size_t);
    const char *country; // the country code of every record; nullptr where the file is refused
    std::size_t records; // how many records the networks lead to, told by their keys
};

class SharedMap : public testing::TestWithParam<SharedCase>
{
};

TEST_P(SharedMap, IsReadOnceOrTheFileRefused)
{
    ScratchFolder folder;
    const auto path = folder.Write("shared.mmdb", SharedMapFile(GetParam().shared, GetParam().record));
    const LoadedSource loaded = LoadLocationSourceAs(MaxMindDbFormat, path, DefaultMaxDataBytes);
    if (!GetParam().country) {
        ASSERT_FALSE(loaded);
        EXPECT_TRUE(loaded.Why().starts_with(path.string() + ": reading its records walks more than ")) << loaded.Why();
        EXPECT_TRUE(loaded.Why().ends_with(": records share a map too large to be read again for each"))
            << loaded.Why();
        return;
    }
    ASSERT_TRUE(loaded) << loaded.Why();
    std::set<std::uint64_t> keys;
    for (std::size_t index = 0; index < Records; ++index) {
        const std::optional<SourceRecord> found = (*loaded)->Find(*ParseIpAddress(Network(index)));
        ASSERT_TRUE(found && found->key) << Network(index);
        EXPECT_EQ(found->countryCode, GetParam().country) << Network(index);
        keys.insert(*found->key);
    }
    EXPECT_EQ(keys.size(), GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(
    MaxMindDb, SharedMap,
    testing::Values(
        // Walked for each record, 100,000 unread members would be 200 MB for a file of 200 KB; records
        // that point at one map are that map's record, read once.
        SharedCase{"PointersToOneLargeMap", FlatRecord(100000), PointerRecord, "AU", 1},
        SharedCase{"RecordsSharingALargeCountry", Country(100000), CountryRecord, nullptr, 0},
        // A country of 300 members walked for each record: 620 KB in all, within what loading allows.
        SharedCase{"RecordsSharingAModestCountry", Country(300), CountryRecord, "AU", Records}),
    CaseName<SharedCase>);

} // namespace
