/*
 * Checks the xdb reader against files built by XdbBytes: which range holds an address, how ranges
 * are counted, how region texts become record fields, and how damaged files are refused. The
 * lookup tests write the bytes to a scratch folder, load them and ask for addresses through Find
 * or CountryOf. The refusal tests start from good bytes, patch them at offsets worked out with the
 * writer's own helpers, and expect a given message from the loader.
 */
#include "anyformat.h"
#include "brokenfile.h"
#include "casetable.h"
#include "databasefile.h"
#include "littleendian.h"
#include "succeeded.h"
#include "xdbfile.h"
#include "xdbsource.h"

#include <gtest/gtest.h>

using namespace service;

namespace {

// Case rows print by their names.
using ::PrintTo;

// A failed load is recorded as a test failure and gives null. EXPECT_TRUE does not end the test,
// so the pointer needs a check before use.
std::unique_ptr<const LocationSource> Loaded(const XdbFile &file, ScratchFolder &folder)
{
    LoadedSource loaded = LoadLocationSourceAs(XdbFormat, folder.Write("data.xdb", XdbBytes(file)));
    EXPECT_TRUE(Succeeded(loaded));
    return loaded ? std::move(loaded).Value() : nullptr;
}

std::optional<SourceRecord> Find(const LocationSource &source, std::string_view address)
{
    const std::optional<IpAddress> parsed = ParseIpAddress(address);
    // A mistyped address must not pass for one in a gap, which gives nothing too.
    if (!parsed)
        throw std::invalid_argument("not an address: " + std::string(address));
    return source.Find(*parsed);
}

// The country of the record that holds address, "-" when none does.
std::string CountryOf(const LocationSource &source, std::string_view address)
{
    const std::optional<SourceRecord> record = Find(source, address);
    return record ? std::string(record->country) : "-";
}

// The ranges cover the lowest and the highest address, two neighbours that touch (A and B), gaps,
// and ranges over several prefixes. Wide becomes 3 entries, C 256 and High 32768, so the file
// holds 33030 entries for 6 ranges.
XdbFile Ipv4File(unsigned structure)
{
    XdbFile file;
    file.structure = structure;
    file.ranges = {
        {"0.0.0.0", "0.0.0.0", "Zero|0|0|0|0"},
        {"1.0.0.0", "1.0.0.255", "A|0|0|0|0"},
        {"1.0.1.0", "1.0.1.255", "B|0|0|0|0"},
        // Across prefixes: the file splits it where its first two bytes change.
        {"1.0.2.0", "1.2.0.255", "Wide|0|0|0|0"},
        {"10.0.0.0", "10.255.255.255", "C|0|0|0|0"},
        {"128.0.0.0", "255.255.255.255", "High|0|0|0|0"},
    };
    return file;
}

class XdbIpv4Ranges : public testing::TestWithParam<unsigned>
{
};

TEST_P(XdbIpv4Ranges, EndsBelongToTheirRangeAndGapsToNone)
{
    ScratchFolder folder;
    const auto source = Loaded(Ipv4File(GetParam()), folder);
    ASSERT_TRUE(source);
    const std::pair<const char *, const char *> expected[] = {
        {"0.0.0.0", "Zero"},      {"0.0.0.1", "-"},      {"0.255.255.255", "-"},      {"1.0.0.0", "A"},
        {"1.0.0.255", "A"},       {"1.0.1.0", "B"},      {"1.0.1.255", "B"},          {"1.0.2.0", "Wide"},
        {"1.0.255.255", "Wide"},  {"1.1.0.0", "Wide"},   {"1.2.0.255", "Wide"},       {"1.2.1.0", "-"},
        {"9.255.255.255", "-"},   {"10.0.0.0", "C"},     {"10.255.255.255", "C"},     {"11.0.0.0", "-"},
        {"127.255.255.255", "-"}, {"128.0.0.0", "High"}, {"255.255.255.255", "High"},
    };
    for (const auto &[address, country] : expected)
        EXPECT_EQ(CountryOf(*source, address), country) << address;
    // Split pieces of one range count once.
    EXPECT_EQ(source->Ranges(), 6u);
    EXPECT_TRUE(source->HoldsIpv4());
    EXPECT_FALSE(source->HoldsIpv6());
    EXPECT_EQ(CountryOf(*source, "::ffff:1.0.0.1"), "-");
}

// The parameter is the structure number, so the same expectations hold for a header with an IP
// version and pointer size and for one without. The cases are named Structure2 and Structure3.
INSTANTIATE_TEST_SUITE_P(Xdb, XdbIpv4Ranges, testing::Values(2u, 3u), [](const testing::TestParamInfo<unsigned> &info) {
    return "Structure" + std::to_string(info.param);
});

TEST(Xdb, Ipv6EndsBelongToTheirRangeAndGapsToNone)
{
    XdbFile file;
    file.ipv6 = true;
    // Entries here are compared over 16 bytes, while the vector index still goes by the first two.
    // Wide runs over the prefixes 2a00 to 2a03 and becomes 4 entries, so 8 entries make up 5
    // ranges. Top ends at the highest address, where adding one to an end would wrap round to
    // zero.
    file.ranges = {
        {"::1", "::1", "Loopback|0|0|0|0"},
        {"2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", "Doc|0|0|0|0"},
        {"240e::", "240e:fff:ffff:ffff:ffff:ffff:ffff:ffff", "Telecom|0|0|0|0"},
        {"2a00::", "2a03:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "Wide|0|0|0|0"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "Top|0|0|0|0"},
    };
    ScratchFolder folder;
    const auto source = Loaded(file, folder);
    ASSERT_TRUE(source);
    // The neighbours of an end differ from it in the last bytes or in the middle ones: ::2 follows
    // ::1, and 240e:1000:: follows the end of Telecom. A comparison that stopped short of the full
    // 16 bytes would mix up the Loopback and Top cases.
    const std::pair<const char *, const char *> expected[] = {
        {"::", "-"},
        {"::1", "Loopback"},
        {"::2", "-"},
        {"2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", "-"},
        {"2001:db8::", "Doc"},
        {"2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", "Doc"},
        {"2001:db9::", "-"},
        {"240e::", "Telecom"},
        {"240e:fff:ffff:ffff:ffff:ffff:ffff:ffff", "Telecom"},
        {"240e:1000::", "-"},
        {"2a00::", "Wide"},
        {"2a01:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "Wide"},
        {"2a03:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "Wide"},
        {"2a04::", "-"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffd", "-"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe", "Top"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "Top"},
    };
    for (const auto &[address, country] : expected)
        EXPECT_EQ(CountryOf(*source, address), country) << address;
    EXPECT_EQ(source->Ranges(), 5u);
    EXPECT_FALSE(source->HoldsIpv4());
    EXPECT_TRUE(source->HoldsIpv6());
    // An IPv6 file answers no IPv4 address, the mapped ones being IPv6 addresses of their own.
    EXPECT_EQ(CountryOf(*source, "1.0.0.1"), "-");
}

TEST(Xdb, NeighboursOfOneRegionCountAsOneRange)
{
    XdbFile file;
    file.ranges = {
        {"1.0.0.0", "1.0.0.255", "A|0|0|0|0"},
        {"1.0.1.0", "1.0.1.255", "A|0|0|0|0"},
        {"1.0.3.0", "1.0.3.255", "A|0|0|0|0"},
        {"1.0.4.0", "1.0.4.255", "B|0|0|0|0"},
    };
    ScratchFolder folder;
    const auto source = Loaded(file, folder);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Ranges(), 3u);
    // One region, one key, wherever it is found from.
    EXPECT_EQ(Find(*source, "1.0.0.1")->key, Find(*source, "1.0.3.1")->key);
    // The writer stores the text of A once, so its three entries point at the same offset, while B
    // has a text and a key of its own.
    EXPECT_NE(Find(*source, "1.0.0.1")->key, Find(*source, "1.0.4.1")->key);
}

TEST(Xdb, TellsItsFormatAndCreationTime)
{
    XdbFile file = Ipv4File(3);
    file.createdAt = 1767225600;
    ScratchFolder folder;
    const auto source = Loaded(file, folder);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Format(), "xdb");
    ASSERT_TRUE(source->BuiltAt());
    // The header holds whole seconds since 1970, so the time comes back exactly and can be
    // compared as a time_t.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*source->BuiltAt()), 1767225600);

    // A header without a time leaves the date to the file's.
    file.createdAt = 0;
    EXPECT_FALSE(Loaded(file, folder)->BuiltAt());
}

TEST(Xdb, IsToldByItsContentWhateverItsName)
{
    ScratchFolder folder;
    // Here the loader is not told a format, unlike in Loaded, and the file name suggests another
    // one. The lookup shows that the file is also read as xdb, not just labelled so.
    for (const unsigned structure : {2u, 3u}) {
        auto loaded =
            LoadLocationSource(folder.Write("ip2region.db", XdbBytes(Ipv4File(structure))), DefaultMaxDataBytes);
        ASSERT_TRUE(Succeeded(loaded)) << structure;
        EXPECT_EQ((*loaded)->Format(), "xdb") << structure;
        EXPECT_EQ(CountryOf(**loaded, "10.1.2.3"), "C") << structure;
    }
    // And an ip2region v1 file stays one, whatever its name.
    auto region = LoadLocationSource(folder.Write("data.xdb", DatabaseBytes({{0, 0xffffffff, "Land|0|0|0|0"}})),
                                     DefaultMaxDataBytes);
    // The name now misleads the other way: a v1 database with one range over all of IPv4 is stored
    // under the name data.xdb.
    ASSERT_TRUE(Succeeded(region));
    EXPECT_EQ((*region)->Format(), "ip2region");
}

// A file's regions, and what the record of each says.
struct RegionCase
{
    const char *name;
    std::vector<const char *> regions;
    // Row i of records and row i of inChinese describe region i, so the three lists of a case must
    // be equally long.
    std::vector<std::array<const char *, 5>> records; // code, country, subdivision, city, isp
    std::vector<std::array<bool, 2>> inChinese;       // country, subdivision
};

class XdbRegions : public testing::TestWithParam<RegionCase>
{
};

TEST_P(XdbRegions, ReadInTheFilesLayout)
{
    XdbFile file;
    const RegionCase &row = GetParam();
    // Region i is given the range 1.0.i.0 to 1.0.i.255, and the loop below asks for 1.0.i.1 to get
    // its record. A case can therefore hold at most 256 regions.
    for (std::size_t index = 0; index < row.regions.size(); ++index) {
        const std::string first = "1.0." + std::to_string(index) + ".0";
        file.ranges.push_back({first, "1.0." + std::to_string(index) + ".255", row.regions[index]});
    }
    ScratchFolder folder;
    const auto source = Loaded(file, folder);
    ASSERT_TRUE(source);
    for (std::size_t index = 0; index < row.records.size(); ++index) {
        const std::optional<SourceRecord> record = Find(*source, "1.0." + std::to_string(index) + ".1");
        ASSERT_TRUE(record) << index;
        // The names unpack the array by position, so they must keep the order given at the field
        // records.
        const auto &[code, country, subdivision, city, isp] = row.records[index];
        EXPECT_EQ(record->countryCode, code) << index;
        EXPECT_EQ(record->country, country) << index;
        EXPECT_EQ(record->subdivision, subdivision) << index;
        EXPECT_EQ(record->city, city) << index;
        EXPECT_EQ(record->isp, isp) << index;
        EXPECT_EQ(record->countryInChinese, row.inChinese[index][0]) << index;
        EXPECT_EQ(record->subdivisionInChinese, row.inChinese[index][1]) << index;
        // Neither a subdivision code nor a city number is expected from any of these layouts.
        EXPECT_EQ(record->subdivisionCode, "") << index;
        EXPECT_EQ(record->cityId, 0u) << index;
    }
}

// The layout is settled for a whole file, not region by region, so each case is a file of its own.
// A field of "0" stands for no value and must come out empty: "Australia|Queensland|0|0|AU" has
// neither city nor operator. Five fields can mean two things, a country code at the end or an area
// in second place, and the regions of the first and the last case tell them apart.
INSTANTIATE_TEST_SUITE_P(Xdb, XdbRegions,
                         testing::Values(RegionCase{"CountryCodeLast",
                                                    {"中国|福建省|福州市|中国电信|CN", "Australia|Queensland|0|0|AU",
                                                     "Reserved|Reserved|Reserved|0|0"},
                                                    {{"CN", "中国", "福建省", "福州市", "中国电信"},
                                                     {"AU", "Australia", "Queensland", "", ""},
                                                     {"", "Reserved", "Reserved", "Reserved", ""}},
                                                    {{true, true}, {false, false}, {false, false}}},
                                         RegionCase{"FourFields",
                                                    {"中国|广东省|广州市|中国电信", "Japan|Tokyo|0|SoftBank Corp."},
                                                    {{"", "中国", "广东省", "广州市", "中国电信"},
                                                     {"", "Japan", "Tokyo", "", "SoftBank Corp."}},
                                                    {{true, true}, {false, false}}},
                                         // The area of 2022's files is skipped; a fifth field that names an operator in
                                         // one region tells the layout for all, "0" too.
                                         RegionCase{"WithArea",
                                                    {"中国|0|广东省|深圳市|电信", "中国|0|北京|北京市|0",
                                                     "美国|0|加利福尼亚|0|0", "0|0|0|内网IP|内网IP"},
                                                    {{"", "中国", "广东省", "深圳市", "电信"},
                                                     {"", "中国", "北京", "北京市", ""},
                                                     {"", "美国", "加利福尼亚", "", ""},
                                                     {"", "", "", "内网IP", "内网IP"}},
                                                    {{true, true}, {true, true}, {true, true}, {false, false}}}),
                         CaseName<RegionCase>);

XdbFile SmallFile()
{
    XdbFile file;
    file.ranges = {
        {"1.0.0.0", "1.0.0.255", "中国|福建省|福州市|中国电信|CN"},
        {"1.0.1.0", "1.0.3.255", "Australia|Queensland|0|0|AU"},
        {"1.1.0.0", "1.1.0.255", "Japan|Tokyo|0|0|JP"},
    };
    return file;
}

std::size_t EntryOffset(const std::string &bytes, std::size_t index) { return XdbEntryOffset(bytes, false, index); }

// Where the region of the entry at index lies.
std::size_t RegionOf(const std::string &bytes, std::size_t index)
{
    // An IPv4 entry holds its first address at byte 0, its last at 4, the region's length at 8 and
    // the region's offset at 10, 14 bytes in all. The cases below patch entries at these
    // positions.
    return ReadUint32Le(bytes.data() + EntryOffset(bytes, index) + 10);
}

class BrokenXdbFile : public testing::TestWithParam<BrokenFile>
{
};

TEST_P(BrokenXdbFile, IsRefusedInOneLineNamingTheFile)
{
    // The file is sound until breakIt changes it in memory, so the refusal can be put down to that
    // change.
    std::string bytes = XdbBytes(SmallFile());
    GetParam().breakIt(bytes);
    ExpectRefusedInOneLine(XdbFormat, bytes, "broken.xdb", GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Load, BrokenXdbFile,
    testing::Values(
        BrokenFile{"Empty", [](std::string &bytes) { bytes.clear(); }, "cut short"},
        BrokenFile{"CutInTheVectorIndex", [](std::string &bytes) { bytes.resize(XdbRegionsStart - 1); }, "cut short"},
        BrokenFile{"CutInTheRegions", [](std::string &bytes) { bytes.resize(XdbRegionsStart + 3); }, "cut short"},
        BrokenFile{"CutInTheLastEntry", [](std::string &bytes) { bytes.resize(bytes.size() - 1); }, "cut short"},
        BrokenFile{"Padded", [](std::string &bytes) { bytes += "more"; }, "4 bytes follow its segment index"},
        BrokenFile{"UnknownStructure", [](std::string &bytes) { PutUint16Le(bytes, 0, 4); }, "structure is 4"},
        BrokenFile{"UnknownIpVersion", [](std::string &bytes) { PutUint16Le(bytes, XdbIpVersionField, 5); },
                   "IP version is 5"},
        BrokenFile{"WidePointers", [](std::string &bytes) { PutUint16Le(bytes, XdbPointerSizeField, 8); },
                   "pointers are 8 bytes"},
        // An IPv4 file that claims to be IPv6 has entries of another size.
        BrokenFile{"IpVersionLies", [](std::string &bytes) { PutUint16Le(bytes, XdbIpVersionField, 6); },
                   "whole 38-byte entries"},
        BrokenFile{"IndexBeforeTheRegions",
                   [](std::string &bytes) { PutUint32Le(bytes, XdbFirstEntryField, XdbHeaderSize); },
                   "after the vector index"},
        BrokenFile{"IndexEndsBeforeItBegins",
                   [](std::string &bytes) {
                       // The field names the start of the last entry, so one entry size before the
                       // first means an index of no entries.
                       PutUint32Le(bytes, XdbLastEntryField, ReadUint32Le(bytes.data() + XdbFirstEntryField) - 14);
                   },
                   "after the vector index"},
        BrokenFile{"IndexOfPartEntries",
                   [](std::string &bytes) {
                       // The index then spans 41 bytes instead of 42, which is not a multiple of
                       // 14.
                       PutUint32Le(bytes, XdbLastEntryField, ReadUint32Le(bytes.data() + XdbLastEntryField) - 1);
                   },
                   "whole 14-byte entries"},
        BrokenFile{"IndexPastTheEnd",
                   [](std::string &bytes) {
                       // Claims a fourth entry, of which the file holds no byte.
                       PutUint32Le(bytes, XdbLastEntryField, ReadUint32Le(bytes.data() + XdbLastEntryField) + 14);
                   },
                   "cut short"},
        BrokenFile{"EntryEndsBeforeItStarts",
                   [](std::string &bytes) { PutUint32Le(bytes, EntryOffset(bytes, 1) + 4, 0x01000005); },
                   "entry 1 ends before it starts"},
        BrokenFile{"EntriesOverlap", [](std::string &bytes) { PutUint32Le(bytes, EntryOffset(bytes, 1), 0x010000ff); },
                   "entry 1 is out of address order"},
        BrokenFile{"EntryRunsAcrossPrefixes",
                   [](std::string &bytes) { PutUint32Le(bytes, EntryOffset(bytes, 1) + 4, 0x0100ffff + 0x100); },
                   "entry 1 runs on past 1.0.0.0/16"},
        BrokenFile{"RegionInTheVectorIndex",
                   [](std::string &bytes) { PutUint32Le(bytes, EntryOffset(bytes, 0) + 10, XdbHeaderSize); },
                   "entry 0 has no region within the region texts"},
        BrokenFile{"RegionInTheIndex",
                   [](std::string &bytes) {
                       // The index starts right behind the region texts, so this is the first
                       // offset that is out of bounds for a region.
                       PutUint32Le(bytes, EntryOffset(bytes, 0) + 10, std::uint32_t(EntryOffset(bytes, 0)));
                   },
                   "entry 0 has no region within the region texts"},
        BrokenFile{"RegionOfNoBytes", [](std::string &bytes) { PutUint16Le(bytes, EntryOffset(bytes, 2) + 8, 0); },
                   "entry 2 has no region"},
        BrokenFile{"RegionRunsIntoTheIndex",
                   [](std::string &bytes) { PutUint16Le(bytes, EntryOffset(bytes, 2) + 8, 0xffff); },
                   "entry 2 has no region within the region texts"},
        // Regions that start one byte apart and run over one another: each would be read again.
        BrokenFile{"RegionsOverlap",
                   [](std::string &bytes) {
                       const std::size_t lastRegion = RegionOf(bytes, 2);
                       // Entry 1 now starts one byte into the region of entry 0.
                       PutUint32Le(bytes, EntryOffset(bytes, 1) + 10, std::uint32_t(RegionOf(bytes, 0) + 1));
                       // The last region is 18 bytes long, so this length ends exactly where the
                       // region texts end. The three texts take 42, 27 and 18 bytes, which makes
                       // it 86. Entry 1 thus stays within bounds, and the overlap is left as the
                       // reason to refuse.
                       PutUint16Le(bytes, EntryOffset(bytes, 1) + 8,
                                   std::uint16_t(lastRegion + 18 - RegionOf(bytes, 0) - 1));
                   },
                   "regions overlap"},
        BrokenFile{"RegionOfAnotherFieldCount", [](std::string &bytes) { bytes[RegionOf(bytes, 2) + 5] = 'X'; },
                   "holds 4 fields where the one at byte"},
        BrokenFile{"RegionOfSixFields", [](std::string &bytes) { bytes[RegionOf(bytes, 2) + 3] = '|'; },
                   "holds 6 fields, where xdb regions hold 4 or 5"},
        // A range that runs backwards: a reader that trusted it would search from its end to its start.
        BrokenFile{"VectorEntryBackwards",
                   [](std::string &bytes) {
                       const std::size_t entry = XdbVectorOffset(0x0100);
                       // Kept before the next write replaces it, as the two offsets are swapped in
                       // place.
                       const std::uint32_t first = ReadUint32Le(bytes.data() + entry);
                       PutUint32Le(bytes, entry, ReadUint32Le(bytes.data() + entry + 4));
                       PutUint32Le(bytes, entry + 4, first);
                   },
                   "vector index entry of 1.0.0.0/16 disagrees"},
        BrokenFile{"VectorEntryMissing", [](std::string &bytes) { PutUint32Le(bytes, XdbVectorOffset(0x0101), 0); },
                   "vector index entry of 1.1.0.0/16 disagrees"},
        BrokenFile{"VectorEntryWithoutEntries",
                   [](std::string &bytes) {
                       PutUint32Le(bytes, XdbVectorOffset(0x0202), std::uint32_t(EntryOffset(bytes, 0)));
                       PutUint32Le(bytes, XdbVectorOffset(0x0202) + 4, std::uint32_t(EntryOffset(bytes, 1)));
                   },
                   "vector index entry of 2.2.0.0/16 disagrees"},
        BrokenFile{"VectorEntryShortOfItsEntries",
                   [](std::string &bytes) {
                       PutUint32Le(bytes, XdbVectorOffset(0x0100) + 4, std::uint32_t(EntryOffset(bytes, 1)));
                   },
                   "vector index entry of 1.0.0.0/16 disagrees"}),
    CaseName<BrokenFile>);

TEST(Xdb, Ipv6PrefixesAreNamedInHex)
{
    XdbFile file;
    file.ipv6 = true;
    file.ranges = {{"2001:db8::", "2001:db8::ffff", "Doc|0|0|0|0"}};
    std::string bytes = XdbBytes(file);
    // Clears the start offset and leaves the end offset in place. The message must write the
    // prefix as 2001::/16, where an IPv4 file has the dotted form.
    PutUint32Le(bytes, XdbVectorOffset(0x2001), 0);
    ExpectRefusedInOneLine(XdbFormat, bytes, "broken.xdb", "vector index entry of 2001::/16 disagrees");
}

} // namespace
