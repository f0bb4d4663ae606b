/*
 * Checks ip2region lookups twice over: against the real data file, and against small files that
 * each test builds from a list of blocks. A test writes the built bytes to a scratch folder, loads
 * them as an Ip2regionSource, asks Find for addresses and compares the names as one joined string.
 * The broken-file table starts from a valid file of two blocks, damages one thing in it, and runs
 * through two tests: a default load, which must refuse it, and a load for one lookup, which checks
 * less and may accept it.
 */
#include "casetable.h"
#include "databasefile.h"
#include "ip2regionsource.h"
#include "ipv4address.h"

#include <gtest/gtest.h>

using namespace service;

namespace {

// Case rows print by their names.
using ::PrintTo;

// Loads the real file on the first call and keeps it for the rest of the run, so the tests that
// use it share one load. The reference stays valid until the program ends.
const Ip2regionSource &RealData()
{
    static const Ip2regionSource database = Ip2regionSource::Load(QUELLORY_SERVICE_DATA).Value();
    return database;
}

// Writes the five names with four bars between them, so an unknown name shows as nothing between
// its bars: a record with only a country and an ISP reads "美国||||Level3".
std::string Names(const Ip2regionRecord &record)
{
    return std::string(record.country) + '|' + std::string(record.area) + '|' + std::string(record.province) + '|' +
           std::string(record.city) + '|' + std::string(record.isp);
}

struct KnownRecord
{
    const char *name;
    const char *address;
    const char *names; // as Names() writes them, unknown names empty
    std::uint32_t cityId;
};

class RealDataRecord : public testing::TestWithParam<KnownRecord>
{
};

TEST_P(RealDataRecord, ReadsBack)
{
    // The parsed address is dereferenced unchecked, so each row must hold a valid IPv4 address.
    const std::optional<Ip2regionRecord> record = RealData().Find(*ParseIpv4(GetParam().address));
    ASSERT_TRUE(record);
    EXPECT_EQ(Names(*record), GetParam().names);
    EXPECT_EQ(record->cityId, GetParam().cityId);
}

INSTANTIATE_TEST_SUITE_P(Ip2region, RealDataRecord,
                         testing::Values(KnownRecord{"GuangzhouTelecom", "202.96.128.86", "中国||广东省|广州市|电信",
                                                     2140},
                                         KnownRecord{"UnitedStates", "8.8.8.8", "美国||||Level3", 166},
                                         KnownRecord{"Loopback", "127.0.0.1", "|||内网IP|内网IP", 0},
                                         KnownRecord{"Private", "192.168.1.1", "|||内网IP|内网IP", 0},
                                         KnownRecord{"Lowest", "0.0.0.0", "|||内网IP|内网IP", 0},
                                         KnownRecord{"Highest", "255.255.255.255", "|||内网IP|内网IP", 0}),
                         CaseName<KnownRecord>);

// The first block starts at 0, the last ends at 0xffffffff, and each of the others starts one past
// its predecessor's end. Together these leave neither a gap nor an overlap.
TEST(RealData, IndexCoversEveryAddressInOrder)
{
    const Ip2regionSource &database = RealData();
    // This must stop the test, not just report: with no blocks, BlockCount() - 1 below would wrap
    // round to a huge index.
    ASSERT_GT(database.BlockCount(), 100000u);
    EXPECT_EQ(database.BlockAt(0).first, 0u);
    EXPECT_EQ(database.BlockAt(database.BlockCount() - 1).last, 0xffffffffu);
    for (std::size_t i = 1; i < database.BlockCount(); ++i)
        ASSERT_EQ(database.BlockAt(i).first, database.BlockAt(i - 1).last + 1) << "block " << i;
}

TEST(RealData, BlockEdgesFindTheirOwnRecord)
{
    const Ip2regionSource &database = RealData();
    // Blocks at both ends, in the middle and the one that holds a known address.
    const std::uint32_t known = *ParseIpv4("202.96.128.86");
    std::size_t knownBlock = 0;
    // A plain scan finds the block without going through Find, the method under test. It ends
    // because the last block of the real data reaches 0xffffffff, which
    // IndexCoversEveryAddressInOrder checks.
    while (database.BlockAt(knownBlock).last < known)
        ++knownBlock;
    for (std::size_t index :
         {std::size_t{0}, std::size_t{1}, database.BlockCount() / 2, knownBlock, database.BlockCount() - 1}) {
        const Ip2regionSource::Block block = database.BlockAt(index);
        // Half the distance is added to the start because first + last could overflow 32 bits for
        // blocks in the upper half of the address space.
        const std::string inside = Names(*database.Find(block.first + (block.last - block.first) / 2));
        EXPECT_EQ(Names(*database.Find(block.first)), inside) << "block " << index;
        EXPECT_EQ(Names(*database.Find(block.last)), inside) << "block " << index;
    }
    EXPECT_EQ(Names(*database.Find(database.BlockAt(knownBlock).first)), "中国||广东省|广州市|电信");
}

// Block b holds the single address 10, so its two ends are the same and both neighbours belong to
// other blocks. Addresses 100 to 199 lie in no block, and both ends of that gap are asked for.
TEST(SmallFile, EdgesBelongToTheirBlockAndGapsToNone)
{
    ScratchFolder folder;
    const auto file = folder.Write(
        "small.db",
        DatabaseBytes(
            {{0, 9, "a|0|0|0|0"}, {10, 10, "b|0|0|0|0"}, {11, 99, "c|0|0|0|0"}, {200, 0xffffffff, "d|0|0|0|0"}}));
    const Ip2regionSource database = Ip2regionSource::Load(file).Value();
    const std::pair<std::uint32_t, std::string_view> expected[] = {
        {0, "a"}, {9, "a"}, {10, "b"}, {11, "c"}, {99, "c"}, {200, "d"}, {0xffffffff, "d"},
    };
    for (const auto &[address, country] : expected) {
        const std::optional<Ip2regionRecord> record = database.Find(address);
        ASSERT_TRUE(record) << address;
        EXPECT_EQ(record->country, country) << address;
    }
    EXPECT_FALSE(database.Find(100));
    EXPECT_FALSE(database.Find(199));
}

// Lookups start from the blocks of an address's top bits: blocks that share a prefix, one that
// spans many, gaps at a prefix's edges and none at the ends all find what a scan of every block finds.
TEST(SmallFile, EveryLookupFindsTheBlockAScanFinds)
{
    // By their upper 16 bits, b and c share 1, d and e share 3, no block touches 2, and f runs
    // from 4 to 0x7fff. Block g fills 0x8000 exactly, while a and h leave out addresses at both
    // ends of theirs. The blocks must stay sorted and apart.
    const std::vector<DatabaseBlock> blocks = {
        {5, 0xfffe, "a|0|0|0|0"},
        {0x10000, 0x10000, "b|0|0|0|0"},
        {0x10001, 0x1ffff, "c|0|0|0|0"},
        {0x30010, 0x30020, "d|0|0|0|0"},
        {0x30021, 0x3ffff, "e|0|0|0|0"},
        {0x40000, 0x7ffffff0, "f|0|0|0|0"},
        {0x80000000, 0x8000ffff, "g|0|0|0|0"},
        {0xfffffff0, 0xfffffffe, "h|0|0|0|0"},
    };
    ScratchFolder folder;
    const auto file = folder.Write("edges.db", DatabaseBytes(blocks));
    std::vector<std::uint32_t> probes = {0, 0xffffffff, 0x7fffffff, 0x8000ffff, 0x80010000};
    // No probe wraps: the lowest block starts at 5 and the highest ends at 0xfffffffe. The ends
    // are halved before they are added, so that the middle of a high block does not overflow.
    for (const DatabaseBlock &block : blocks)
        probes.insert(probes.end(), {block.first - 1, block.first, block.first + 1, block.last - 1, block.last,
                                     block.last + 1, block.first / 2 + block.last / 2});
    // Read whole, or mapped for a list, with its index of prefixes; or mapped for one lookup and
    // searched through every block.
    for (const LoadFor purpose : {LoadFor::ManyLookups, LoadFor::List, LoadFor::OneLookup}) {
        const Ip2regionSource database = Ip2regionSource::Load(file, DefaultMaxDataBytes, purpose).Value();
        for (const std::uint32_t address : probes) {
            // The expected answer comes from trying each block in turn. At most one matches, as
            // the blocks do not overlap, and its country is the single letter that its text starts
            // with.
            std::optional<std::string_view> scanned;
            for (const DatabaseBlock &block : blocks) {
                if (block.first <= address && address <= block.last)
                    scanned = std::string_view(block.names).substr(0, 1);
            }
            const std::optional<Ip2regionRecord> found = database.Find(address);
            // Once both sides agree on whether there is a record, a found one implies a scanned
            // one, so scanned can be dereferenced below.
            ASSERT_EQ(found.has_value(), scanned.has_value()) << address;
            if (found) {
                EXPECT_EQ(found->country, *scanned) << address;
            }
        }
    }
}

// The city id has four different bytes, so reading them in the wrong order gives another number.
// One block covers the whole address space, so Find(5) has a record to dereference.
TEST(SmallFile, RecordReadsEveryNameAndTheCityId)
{
    ScratchFolder folder;
    const auto file = folder.Write("names.db", DatabaseBytes({{0, 0xffffffff, "国|区|省|市|网", 0x01020304}}));
    const Ip2regionSource database = Ip2regionSource::Load(file).Value();
    const Ip2regionRecord record = *database.Find(5);
    EXPECT_EQ(Names(record), "国|区|省|市|网");
    EXPECT_EQ(record.cityId, 0x01020304u);
}

struct RecordText
{
    const char *name;
    const char *text;  // the names after the city id
    const char *names; // as Names() writes them
};

class RecordNames : public testing::TestWithParam<RecordText>
{
};

TEST_P(RecordNames, AreTheTextsBetweenBarsAndZeroIsNone)
{
    // The length 4 is needed because the literal holds NUL bytes: without it the string would end
    // after \x07 and the names would be read as part of the city id. The bytes are little-endian,
    // giving 7.
    const std::string bytes = std::string("\x07\0\0\0", 4) + GetParam().text;
    const Ip2regionRecord record = ReadIp2regionRecord(bytes);
    EXPECT_EQ(Names(record), GetParam().names);
    EXPECT_EQ(record.cityId, 7u);
}

// Only a name that is exactly "0" counts as unknown; "10", "0x" and "0网" stay as they are. Names
// missing at the end come out empty, and those after the fifth are dropped.
INSTANTIATE_TEST_SUITE_P(Ip2regionRecord, RecordNames,
                         testing::Values(RecordText{"Whole", "国|区|省|市|网", "国|区|省|市|网"},
                                         RecordText{"UnknownNames", "0|0|省|0|网", "||省||网"},
                                         RecordText{"ZeroWithinANameStays", "10|0x|省|市|0网", "10|0x|省|市|0网"},
                                         RecordText{"FewerNames", "国|区", "国|区|||"},
                                         RecordText{"NoNames", "", "||||"}, RecordText{"EmptyNames", "||||", "||||"},
                                         RecordText{"MoreNames", "国|区|省|市|网|多|余", "国|区|省|市|网"}),
                         CaseName<RecordText>);

// What a file read for one lookup, whose blocks are not all checked, makes of the fault.
enum class ForOneLookup {
    Refused,            // a header's fault, found as the file is loaded for any number of lookups
    BrokenBlockMissing, // the block that points outside the file answers nothing; the other block does
    Unchecked,          // blocks out of order: a search may miss, but reads nothing outside the file
};

// One way to damage a valid file and what must come of it. The breakers capture nothing, so they
// convert to a plain function pointer. Rows for header faults leave out the last two fields, and
// brokenBlockAddress is read only for BrokenBlockMissing.
struct BrokenFile
{
    const char *name;
    void (*breakIt)(std::string &bytes);
    const char *message;
    ForOneLookup forOneLookup = ForOneLookup::Refused;
    std::uint32_t brokenBlockAddress = 0; // an address of block 0 (0) or block 1 (100)
};

class BrokenDatabaseFile : public testing::TestWithParam<BrokenFile>
{
};

TEST_P(BrokenDatabaseFile, IsRefusedSayingWhy)
{
    std::string bytes = DatabaseBytes({{0, 99, "a|0|0|0|0"}, {100, 0xffffffff, "b|0|0|0|0"}});
    GetParam().breakIt(bytes);
    ScratchFolder folder;
    const auto file = folder.Write("broken.db", bytes);
    const auto loaded = Ip2regionSource::Load(file);
    ASSERT_FALSE(loaded);
    const std::string &message = loaded.Why();
    EXPECT_EQ(message.find(file.string() + ": "), 0u) << message;
    EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
}

TEST_P(BrokenDatabaseFile, ReadForOneLookupIsRefusedOrNeverReadOutside)
{
    std::string bytes = DatabaseBytes({{0, 99, "a|0|0|0|0"}, {100, 0xffffffff, "b|0|0|0|0"}});
    GetParam().breakIt(bytes);
    ScratchFolder folder;
    const auto file = folder.Write("broken.db", bytes);
    const auto loaded = Ip2regionSource::Load(file, DefaultMaxDataBytes, LoadFor::OneLookup);
    switch (GetParam().forOneLookup) {
    case ForOneLookup::Refused:
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.Why().find(GetParam().message), std::string::npos) << loaded.Why();
        break;
    case ForOneLookup::BrokenBlockMissing: {
        ASSERT_TRUE(loaded) << loaded.Why();
        const std::uint32_t broken = GetParam().brokenBlockAddress;
        EXPECT_FALSE(loaded->Find(broken));
        // The two blocks start at 0 and 100, so whichever one is broken, the other's first address
        // must still find its own record.
        const std::optional<Ip2regionRecord> other = loaded->Find(broken == 0 ? 100 : 0);
        ASSERT_TRUE(other);
        EXPECT_EQ(other->country, broken == 0 ? "b" : "a");
        break;
    }
    case ForOneLookup::Unchecked:
        ASSERT_TRUE(loaded) << loaded.Why();
        // No answer is expected here, as the order that the search relies on is gone. The lookups
        // only have to return, on both sides of the edge between the blocks.
        for (const std::uint32_t address : {0u, 50u, 99u, 100u, 0xffffffffu})
            (void)loaded->Find(address);
        break;
    }
}

// A block takes 12 bytes, so an index whose last block starts 12 bytes before the first, or one
// byte off a multiple of 12 after it, is refused. A block's data pointer packs the record's length
// in its top 8 bits and its offset in the lower 24: 3u << 24 | 8 is a record of 3 bytes at offset
// 8, too short for the 4 bytes of a city id. The last row starts block 1 at 50, inside block 0,
// which ends at 99.
INSTANTIATE_TEST_SUITE_P(
    Load, BrokenDatabaseFile,
    testing::Values(
        BrokenFile{"Empty", [](std::string &bytes) { bytes.clear(); }, "cut short"},
        BrokenFile{"HalfAHeader", [](std::string &bytes) { bytes.resize(5); }, "cut short"},
        BrokenFile{"IndexCutShort", [](std::string &bytes) { bytes.resize(bytes.size() - 1); }, "outside the file"},
        BrokenFile{"LastBlockPastTheEnd",
                   [](std::string &bytes) { PutUint32Le(bytes, LastBlockField, std::uint32_t(bytes.size())); },
                   "outside the file"},
        BrokenFile{"FirstBlockInTheHeader", [](std::string &bytes) { PutUint32Le(bytes, FirstBlockField, 4); },
                   "outside the file"},
        BrokenFile{
            "LastBlockBeforeFirst",
            [](std::string &bytes) { PutUint32Le(bytes, LastBlockField, std::uint32_t(BlockOffset(bytes, 0) - 12)); },
            "outside the file"},
        BrokenFile{
            "IndexNotWholeBlocks",
            [](std::string &bytes) { PutUint32Le(bytes, LastBlockField, std::uint32_t(BlockOffset(bytes, 1) - 1)); },
            "outside the file"},
        BrokenFile{"RecordPastTheEnd",
                   [](std::string &bytes) {
                       // A record of 20 bytes that starts 10 bytes before the end of the file, so
                       // its start is inside and its last 10 bytes are not.
                       PutUint32Le(bytes, BlockOffset(bytes, 1) + DataPointerInBlock,
                                   std::uint32_t(20u << 24 | (bytes.size() - 10)));
                   },
                   "block 1 points outside the file", ForOneLookup::BrokenBlockMissing, 100},
        BrokenFile{
            "RecordInTheHeader",
            [](std::string &bytes) { PutUint32Le(bytes, BlockOffset(bytes, 0) + DataPointerInBlock, 8u << 24 | 2); },
            "block 0 points outside the file", ForOneLookup::BrokenBlockMissing, 0},
        BrokenFile{
            "RecordShorterThanACityId",
            [](std::string &bytes) { PutUint32Le(bytes, BlockOffset(bytes, 0) + DataPointerInBlock, 3u << 24 | 8); },
            "block 0 points outside the file", ForOneLookup::BrokenBlockMissing, 0},
        BrokenFile{"BlocksOutOfOrder", [](std::string &bytes) { PutUint32Le(bytes, BlockOffset(bytes, 1), 50); },
                   "block 1 is out of address order", ForOneLookup::Unchecked}),
    CaseName<BrokenFile>);

TEST(MissingFile, IsRefusedSayingWhy)
{
    ScratchFolder folder;
    // A file is written only to learn the folder's path from it; the name beside it is one that
    // was not written.
    const auto file = folder.Write("present.db", "").parent_path() / "absent.db";
    const auto loaded = Ip2regionSource::Load(file);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.Why(), file.string() + ": cannot be opened: No such file or directory");
}

} // namespace
