// The keys that a data file's records carry, which answers are kept by: one key for every address
// of a record, however the lookup reached it and however the file was loaded, and another for every
// other record; the same key whether the record is read or only its key is found.
#include "anyformat.h"
#include "casetable.h"
#include "databasefile.h"
#include "datafileset.h"
#include "ipdbfile.h"
#include "maxminddbfile.h"
#include "succeeded.h"
#include "xdbfile.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace service;

namespace {

// Case rows print by their names.
using ::PrintTo;

// Three blocks, the first and the last of which point at one record, and a gap.
std::string RegionBytes()
{
    std::string bytes = DatabaseBytes({{0x01000000, 0x010000ff, "a|0|0|0|0"},
                                       {0x01000100, 0x010001ff, "b|0|0|0|0"},
                                       {0x01000200, 0x010002ff, "c|0|0|0|0"}});
    const std::string firstPointer = bytes.substr(BlockOffset(bytes, 0) + DataPointerInBlock, 4);
    bytes.replace(BlockOffset(bytes, 2) + DataPointerInBlock, 4, firstPointer);
    return bytes;
}

MmdbValue Country(const char *code) { return MmdbMap({{"country_code", MmdbString(code)}}); }

// Two networks of one record, written once, and IPv6 beside IPv4 in an IPv6 tree, where IPv4
// addresses are found in a table and their IPv6 forms by a walk of the tree.
std::string MmdbFileBytes()
{
    MmdbFile file;
    file.networks = {{"1.0.0.0/24", Country("AU")},
                     {"1.0.1.0/24", Country("CN")},
                     {"1.0.2.0/24", Country("AU")},
                     {"2001:db8::/32", Country("DE")}};
    return MaxMindDbBytes(file).bytes;
}

std::string IpdbFileBytes()
{
    IpdbFile file;
    file.ranges = {{"1.0.0.0/24", {"Four", "", "", "", ""}},
                   {"1.0.1.0/24", {"Five", "", "", "", ""}},
                   {"1.0.2.0/24", {"Four", "", "", "", ""}},
                   {"2001:db8::/32", {"Doc", "", "", "", ""}}};
    return IpdbBytes(file);
}

// One record's region written once for two ranges of it, in the entries of two prefixes.
std::string XdbFileBytes()
{
    XdbFile file;
    file.ranges = {{"1.0.0.0", "1.0.0.255", "Four|0|0|0"},
                   {"1.0.1.0", "1.0.1.255", "Five|0|0|0"},
                   {"1.0.2.0", "1.1.0.255", "Four|0|0|0"}};
    return XdbBytes(file);
}

struct KeyCase
{
    const char *name;
    std::string (*bytes)();
    // Each group's addresses lead to one record, and no two groups to the same.
    std::vector<std::vector<const char *>> records;
    std::vector<const char *> unheld; // addresses that no record holds
};

class RecordKeys : public testing::TestWithParam<KeyCase>
{
};

TEST_P(RecordKeys, AreOneForEachRecord)
{
    ScratchFolder folder;
    const std::filesystem::path file = folder.Write("data", GetParam().bytes());
    for (const LoadFor purpose : {LoadFor::ManyLookups, LoadFor::List, LoadFor::OneLookup}) {
        SCOPED_TRACE(int(purpose));
        auto loaded = LoadLocationSource(file, DefaultMaxDataBytes, purpose);
        ASSERT_TRUE(Succeeded(loaded));
        const LocationSource &source = **loaded;
        std::map<std::uint64_t, std::size_t> recordOfKey;
        for (std::size_t record = 0; record < GetParam().records.size(); ++record) {
            for (const char *address : GetParam().records[record]) {
                const std::optional<SourceRecord> found = source.Find(*ParseIpAddress(address));
                ASSERT_TRUE(found && found->key) << address;
                const auto [known, added] = recordOfKey.try_emplace(*found->key, record);
                EXPECT_EQ(known->second, record) << address << " has the key of another record";
                EXPECT_LT(*found->key, std::uint64_t{1} << 32) << address;
                EXPECT_EQ(source.KeyOf(*ParseIpAddress(address)), found->key) << address;
            }
        }
        EXPECT_EQ(recordOfKey.size(), GetParam().records.size());
        for (const char *address : GetParam().unheld) {
            EXPECT_FALSE(source.Find(*ParseIpAddress(address))) << address;
            EXPECT_FALSE(source.KeyOf(*ParseIpAddress(address))) << address;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    DataFile, RecordKeys,
    testing::Values(
        KeyCase{"Ip2region",
                RegionBytes,
                {{"1.0.0.0", "1.0.0.255", "1.0.2.0", "1.0.2.255"}, {"1.0.1.0", "1.0.1.255"}},
                {"1.0.3.0", "0.255.255.255"}},
        KeyCase{
            "MaxMindDb",
            MmdbFileBytes,
            {{"1.0.0.1", "::1.0.0.1", "::ffff:1.0.0.1", "1.0.2.255"}, {"1.0.1.1", "::ffff:1.0.1.1"}, {"2001:db8::1"}},
            {"1.0.3.0", "2001:db9::"}},
        KeyCase{"Ipdb",
                IpdbFileBytes,
                {{"1.0.0.1", "::ffff:1.0.0.1", "1.0.2.255"}, {"1.0.1.1"}, {"2001:db8::1", "2001:db8:ffff::"}},
                {"1.0.3.0", "2001:db9::"}},
        KeyCase{"Xdb", XdbFileBytes, {{"1.0.0.1", "1.0.2.0", "1.1.0.255"}, {"1.0.1.1"}}, {"1.1.1.0", "2001:db8::1"}}),
    CaseName<KeyCase>);

// An xdb file for each family: each file's first region lies at the same offset, and the pair's keys
// tell them apart.
TEST(RecordKeys, OfAFileForEachFamilyAreApart)
{
    ScratchFolder folder;
    XdbFile ipv4;
    ipv4.ranges = {{"0.0.0.0", "255.255.255.255", "Four|0|0|0"}};
    XdbFile ipv6;
    ipv6.ipv6 = true;
    ipv6.ranges = {{"::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "Six|0|0|0"}};
    DataFiles files(folder.Write("v4.xdb", XdbBytes(ipv4)));
    files.ipv6Detail = folder.Write("v6.xdb", XdbBytes(ipv6));
    auto loaded = LoadDataFiles(files, DefaultMaxDataBytes, [](const SourceRecord &) { return std::string_view(); });
    ASSERT_TRUE(Succeeded(loaded));
    const LocationSource &source = *loaded->source;
    std::set<std::uint64_t> keys;
    for (const char *address : {"1.2.3.4", "2001:db8::1"}) {
        const std::optional<SourceRecord> found = source.Find(*ParseIpAddress(address));
        ASSERT_TRUE(found && found->key) << address;
        EXPECT_EQ(source.KeyOf(*ParseIpAddress(address)), found->key) << address;
        keys.insert(*found->key);
    }
    EXPECT_EQ(keys.size(), 2u);
}

} // namespace
