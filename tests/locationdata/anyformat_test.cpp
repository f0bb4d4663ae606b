// How a data file is told to be of one format or of none, whatever its name, and what a file that a
// format recognises but cannot load is refused with.
#include "anyformat.h"
#include "casetable.h"
#include "databasefile.h"
#include "ipdbfile.h"
#include "maxminddbfile.h"
#include "succeeded.h"

#include <gtest/gtest.h>

using namespace service;

namespace {

// Case rows print by their names.
using ::PrintTo;

// The two ranges cover every IPv4 address without a gap. The file comes to 58 bytes with index
// blocks at 34 and 46, and messages expected below spell out these numbers, so a change to the
// texts here shifts them.
std::string RegionBytes() { return DatabaseBytes({{0, 99, "a|0|0|0|0"}, {100, 0xffffffff, "b|0|0|0|0"}}); }

std::string IpdbFileBytes()
{
    IpdbFile file;
    file.ranges = {{"1.0.0.0/24", {"Four", "", "", "", ""}}, {"2001:db8::/32", {"Doc", "", "", "", ""}}};
    return IpdbBytes(file);
}

// Returns the writer's whole result, not just a string, so the rows below take its bytes member
// through a lambda.
MmdbBytes MmdbFileBytes()
{
    MmdbFile file;
    file.networks = {{"1.0.0.0/24", MmdbMap({{"country_code", MmdbString("AU")}})},
                     {"2001:db8::/32", MmdbMap({{"country_code", MmdbString("DE")}})}};
    return MaxMindDbBytes(file);
}

// One file and what loading it must give. A refused row needs words in says, since an empty text
// would be found in every message.
struct FileCase
{
    const char *name;
    std::string (*bytes)();
    // The format of what loads; nothing when the file is refused.
    const char *format;
    // Words of the line that refuses it, found after "FILE: ".
    std::string says;
};

class DataFileOfAnyFormat : public testing::TestWithParam<FileCase>
{
};

TEST_P(DataFileOfAnyFormat, IsLoadedAsItsFormatOrRefusedInOneLine)
{
    ScratchFolder folder;
    // A name that no format would be told by.
    const auto file = folder.Write("location-data", GetParam().bytes());
    auto loaded = LoadLocationSource(file, DefaultMaxDataBytes);
    // A null format marks a row that must be refused. The ASSERT checks in both branches end the
    // test before the source or the message is read from a result that does not hold it.
    if (GetParam().format) {
        ASSERT_TRUE(Succeeded(loaded));
        EXPECT_EQ((*loaded)->Format(), GetParam().format);
        return;
    }
    ASSERT_FALSE(loaded);
    const std::string &message = loaded.Why();
    EXPECT_TRUE(message.starts_with(file.string() + ": ")) << message;
    EXPECT_NE(message.find(GetParam().says), std::string::npos) << message;
    // The refusal must stay on one line even for a file such as WebPage, whose own bytes contain
    // line breaks.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    LocationData, DataFileOfAnyFormat,
    testing::Values(
        FileCase{"Ip2region", RegionBytes, "ip2region", ""}, FileCase{"Ipdb", IpdbFileBytes, "ipdb", ""},
        FileCase{"MaxMindDb", [] { return MmdbFileBytes().bytes; }, "mmdb", ""},
        FileCase{"Empty", [] { return std::string(); }, nullptr, "is empty"},
        FileCase{"ShorterThanAnyHeader", [] { return std::string("broken"); }, nullptr, NoKnownFormat},
        FileCase{"WebPage",
                 [] { return std::string("<!DOCTYPE html>\n<html><body><h1>404 Not Found</h1></body></html>\n"); },
                 nullptr, NoKnownFormat},
        // ip2region keeps no mark: a header whose index is not inside the file is no ip2region header.
        FileCase{"Ip2regionIndexPastTheFile",
                 [] {
                     std::string bytes = RegionBytes();
                     // Offset 58 is the first one past the file's end, so the smallest step
                     // outside is already enough to lose the format.
                     PutUint32Le(bytes, FirstBlockField, std::uint32_t(bytes.size()));
                     return bytes;
                 },
                 nullptr, NoKnownFormat},
        FileCase{"Ip2regionIndexEndingBeforeItBegins",
                 [] {
                     std::string bytes = RegionBytes();
                     // Puts the last block at 34 - 12 = 22, one block before the first.
                     PutUint32Le(bytes, LastBlockField, std::uint32_t(BlockOffset(bytes, 0) - 12));
                     return bytes;
                 },
                 nullptr, NoKnownFormat},
        FileCase{"Ip2regionIndexInTheHeader",
                 [] {
                     std::string bytes = RegionBytes();
                     PutUint32Le(bytes, FirstBlockField, 4);
                     return bytes;
                 },
                 nullptr, NoKnownFormat},
        // A file that a format recognises gets that format's own message.
        FileCase{"Ip2regionCutInItsIndex",
                 [] {
                     std::string bytes = RegionBytes();
                     // Leaves 54 bytes. The index still begins at 34, inside the file, so the
                     // format is recognised, but the block at 46 needs bytes up to 58.
                     bytes.resize(bytes.size() - 4);
                     return bytes;
                 },
                 nullptr, "the header's index (34 to 46) lies outside the file's 54 bytes"},
        FileCase{"Ip2regionIndexRunningPastTheFile",
                 [] {
                     std::string bytes = RegionBytes();
                     // The first block stays at 34, so the file still counts as ip2region, while
                     // the last is said to be at 1073741824.
                     PutUint32Le(bytes, LastBlockField, 1u << 30);
                     return bytes;
                 },
                 nullptr, "the header's index (34 to 1073741824) lies outside the file's 58 bytes"},
        FileCase{"Ip2regionBlocksOutOfOrder",
                 [] {
                     std::string bytes = RegionBytes();
                     // Block 1 now starts at address 50, although block 0 runs to 99.
                     PutUint32Le(bytes, BlockOffset(bytes, 1), 50);
                     return bytes;
                 },
                 nullptr, "index block 1 is out of address order"},
        FileCase{"IpdbMetadataCutShort",
                 [] {
                     std::string bytes = IpdbFileBytes();
                     // The number at offset 0 is the length of the metadata. One less cuts off its
                     // last character, so the JSON is never closed.
                     PutUint32Be(bytes, 0, IpdbMetadataLength(bytes) - 1);
                     return bytes;
                 },
                 nullptr, "the metadata is not JSON"},
        FileCase{"IpdbPadded", [] { return IpdbFileBytes() + "more"; }, nullptr,
                 "bytes of data where the metadata says"},
        FileCase{"MaxMindDbCutInTheMetadata",
                 [] {
                     std::string bytes = MmdbFileBytes().bytes;
                     // The metadata stands at the end of a MaxMind DB file, so dropping the last
                     // 20 bytes damages it and leaves the search tree whole.
                     bytes.resize(bytes.size() - 20);
                     return bytes;
                 },
                 nullptr, "the MaxMind DB metadata is unusable"},
        FileCase{"MaxMindDbLoopingTree",
                 [] {
                     MmdbBytes written = MmdbFileBytes();
                     // Overwrites one record so that the tree leads back to node 0, which a walk
                     // from the root must notice instead of going round for ever.
                     PutMmdbRecord(written.bytes, 28, 1, 0, 0);
                     return written.bytes;
                 },
                 nullptr, "the search tree loops back at node 0"}),
    CaseName<FileCase>);

} // namespace
