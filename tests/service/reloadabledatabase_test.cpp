#include "databasefile.h"
#include "ip2regionsource.h"
#include "ipdbfile.h"
#include "maxminddbfile.h"
#include "reloadabledatabase.h"
#include "succeeded.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace service;

namespace {

// A file that cuts the address space into blockCount blocks of one size (the last takes the rest), each record naming
// its file and its block in every name, so that any record can be told apart.
std::string EvenlySplitFile(char fileName, unsigned blockCount)
{
    std::vector<DatabaseBlock> blocks;
    const std::uint64_t blockSize = (std::uint64_t{1} << 32) / blockCount;
    for (unsigned i = 0; i < blockCount; ++i) {
        const std::string name = fileName + std::to_string(i);
        const std::uint32_t last = i + 1 == blockCount ? 0xffffffff : std::uint32_t((i + 1) * blockSize - 1);
        blocks.push_back(
            {std::uint32_t(i * blockSize), last, name + '|' + name + '|' + name + '|' + name + '|' + name, i + 1});
    }
    return DatabaseBytes(blocks);
}

std::shared_ptr<const LocationSource> LoadOrFail(const std::filesystem::path &file)
{
    return std::make_shared<const Ip2regionSource>(Ip2regionSource::Load(file).Value());
}

// Whether record is, whole, the one that file fileName of EvenlySplitFile holds for address.
bool IsWhollyFrom(const SourceRecord &record, char fileName, unsigned blockCount, std::uint32_t address)
{
    const unsigned block = std::min(unsigned(address / ((std::uint64_t{1} << 32) / blockCount)), blockCount - 1);
    const std::string name = fileName + std::to_string(block);
    return record.country == name && record.subdivision == name && record.city == name && record.isp == name &&
           record.cityId == block + 1;
}

std::optional<SourceRecord> Find(const LocationSource &source, std::uint32_t address)
{
    return source.Find(IpAddress::FromIpv4(address));
}

TEST(ReloadableDatabase, LookupsDuringSwapsSeeOneWholeFile)
{
    // Different block sizes, so that an index of one file read with the records of the other would show.
    ScratchFolder folder;
    const auto fileA = folder.Write("a.db", EvenlySplitFile('A', 16));
    const auto fileB = folder.Write("b.db", EvenlySplitFile('B', 1000));
    ReloadableDatabase database(LoadOrFail(fileA));

    constexpr int Swaps = 40;
    std::atomic<bool> swapping{true};
    std::atomic<int> wrongAnswers{0};
    std::atomic<int> lookups{0};
    auto lookUp = [&](std::uint32_t seed) {
        std::uint32_t address = seed;
        // Keeps looking up until the swaps are over, and at least a few thousand times.
        for (int i = 0; swapping || i < 5000; ++i) {
            address = address * 1664525u + 1013904223u;
            // The snapshot keeps the record's names alive.
            const std::shared_ptr<const LocationSource> snapshot = database.Snapshot();
            const std::optional<SourceRecord> record = Find(*snapshot, address);
            if (!record || !(IsWhollyFrom(*record, 'A', 16, address) || IsWhollyFrom(*record, 'B', 1000, address)))
                ++wrongAnswers;
            ++lookups;
        }
    };
    std::jthread reader1(lookUp, 1u);
    std::jthread reader2(lookUp, 2u);
    for (int swap = 0; swap < Swaps; ++swap)
        EXPECT_TRUE(Succeeded(database.Reload(swap % 2 == 0 ? fileB : fileA)));
    swapping = false;
    reader1.join();
    reader2.join();

    EXPECT_EQ(wrongAnswers, 0) << "of " << lookups << " lookups";
    // The last swap put file A in place.
    EXPECT_TRUE(IsWhollyFrom(*Find(*database.Snapshot(), 0x12345678), 'A', 16, 0x12345678));
}

TEST(ReloadableDatabase, SnapshotOutlivesASwap)
{
    ScratchFolder folder;
    ReloadableDatabase database(LoadOrFail(folder.Write("a.db", EvenlySplitFile('A', 4))));
    const std::shared_ptr<const LocationSource> before = database.Snapshot();
    ASSERT_TRUE(Succeeded(database.Reload(folder.Write("b.db", EvenlySplitFile('B', 4)))));
    EXPECT_TRUE(IsWhollyFrom(*Find(*before, 7), 'A', 4, 7));
    EXPECT_TRUE(IsWhollyFrom(*Find(*database.Snapshot(), 7), 'B', 4, 7));
}

TEST(ReloadableDatabase, BrokenFileKeepsTheDataInUseAndSaysWhy)
{
    ScratchFolder folder;
    ReloadableDatabase database(LoadOrFail(folder.Write("a.db", EvenlySplitFile('A', 4))));
    const auto broken = folder.Write("broken.db", "short");

    const quellory::Result<void> reloaded = database.Reload(broken);

    ASSERT_FALSE(reloaded);
    EXPECT_EQ(reloaded.Why(), broken.string() + ": " + NoKnownFormat);
    EXPECT_TRUE(IsWhollyFrom(*Find(*database.Snapshot(), 7), 'A', 4, 7));
}

// A file of each format, one place for every address: the name of its country.
std::string OnePlaceFile(std::string_view format, const char *country)
{
    if (format == "mmdb") {
        MmdbFile file;
        // The writer takes no network of the whole space: its two halves.
        const MmdbValue place = MmdbMap({{"country_code", MmdbString(country)}});
        file.networks = {{"0.0.0.0/1", place}, {"128.0.0.0/1", place}};
        return MaxMindDbBytes(file).bytes;
    }
    if (format == "ipdb") {
        IpdbFile file;
        file.ipVersion = 1;
        const std::vector<std::string> place{country, "", "", "", ""};
        file.ranges = {{"0.0.0.0/1", place}, {"128.0.0.0/1", place}};
        return IpdbBytes(file);
    }
    return DatabaseBytes({{0, 0xffffffff, std::string(country) + "|0|0|0|0"}});
}

// A reload swaps any format for any other; a file of the same format that cannot be used, cut short
// in the middle, is refused in one line and the data in use keeps answering.
TEST(ReloadableDatabase, SwapsFormatsAndKeepsTheDataInUseOverABrokenFile)
{
    ScratchFolder folder;
    ReloadableDatabase database(LoadOrFail(folder.Write("first.db", OnePlaceFile("ip2region", "First"))));
    const auto countryNow = [&database] {
        const std::optional<SourceRecord> record = database.Snapshot()->Find(IpAddress::FromIpv4(0x08080808));
        return record ? std::string(record->country.empty() ? record->countryCode : record->country) : "-";
    };
    for (const char *format : {"mmdb", "ipdb", "ip2region"}) {
        SCOPED_TRACE(format);
        const std::string before = countryNow();
        const std::string good = OnePlaceFile(format, format);
        const auto broken = folder.Write(std::string("broken.") + format, good.substr(0, good.size() / 2));
        const quellory::Result<void> refused = database.Reload(broken);
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.Why().starts_with(broken.string() + ": ")) << refused.Why();
        EXPECT_EQ(refused.Why().find('\n'), std::string::npos) << refused.Why();
        EXPECT_EQ(countryNow(), before);

        ASSERT_TRUE(Succeeded(database.Reload(folder.Write(std::string("good.") + format, good))));
        EXPECT_EQ(database.Snapshot()->Format(), format);
        EXPECT_EQ(countryNow(), format);
    }
}

} // namespace
