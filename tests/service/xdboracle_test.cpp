// The xdb reader held against ip2region's own JavaScript binding, range edge by range edge, on files
// of both structures, both families and each region layout that a writer of the tests' own makes.
#include "anyformat.h"
#include "casetable.h"
#include "databasefile.h"
#include "ipaddress.h"
#include "spawnedprogram.h"
#include "succeeded.h"
#include "xdbfile.h"
#include "xdbregion.h"
#include "xdbsource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

using namespace service;

namespace {

using Address = std::array<std::uint8_t, 16>;

// Case rows print by their names.
using ::PrintTo;

// IPv6 in all its eight groups, which the binding reads without fail; IPv4 dotted.
std::string AddressText(const Address &address, bool ipv6)
{
    std::ostringstream text;
    if (!ipv6) {
        text << int(address[0]) << '.' << int(address[1]) << '.' << int(address[2]) << '.' << int(address[3]);
        return text.str();
    }
    text << std::hex;
    for (int group = 0; group < 8; ++group)
        text << (group ? ":" : "") << (address[2 * group] << 8 | address[2 * group + 1]);
    return text.str();
}

// The address step addresses after address, within the family's width; false past either end.
bool Step(Address &address, bool ipv6, int step)
{
    const std::size_t width = ipv6 ? 16 : 4;
    for (std::size_t index = width; index-- > 0;) {
        const int value = address[index] + step;
        address[index] = std::uint8_t(value & 0xff);
        if (value >= 0 && value <= 0xff)
            return true;
    }
    return false;
}

Address Parsed(const std::string &text) { return ParseIpAddress(text)->bytes; }

struct OracleFile
{
    XdbFile file;
    XdbRegionLayout layout;
};

// Ranges of random sizes over the whole family, some with gaps between them and some with the region
// of the one before, so that neighbours of one region meet too.
OracleFile RandomFile(unsigned structure, bool ipv6, XdbRegionLayout layout, std::uint32_t seed)
{
    std::mt19937 random(seed);
    const std::size_t width = ipv6 ? 16 : 4;
    std::set<Address> cuts;
    while (cuts.size() < 1500) {
        Address cut{};
        // Cuts gather in a few prefixes, and single addresses become ranges of their own.
        const bool near = random() % 3 == 0;
        for (std::size_t index = 0; index < width; ++index)
            cut[index] = std::uint8_t(near && index == 0 ? 0x24 : random());
        cuts.insert(cut);
    }
    const std::vector<std::string> regions = {
        layout == XdbRegionLayout::WithArea     ? "中国|0|广东省|深圳市|电信"
        : layout == XdbRegionLayout::FourFields ? "中国|广东省|广州市|中国电信"
                                                : "中国|福建省|福州市|中国电信|CN",
        layout == XdbRegionLayout::WithArea     ? "美国|0|加利福尼亚|0|0"
        : layout == XdbRegionLayout::FourFields ? "Japan|Tokyo|0|SoftBank Corp."
                                                : "Australia|Queensland|Brisbane|0|AU",
        layout == XdbRegionLayout::WithArea     ? "0|0|0|内网IP|内网IP"
        : layout == XdbRegionLayout::FourFields ? "Reserved|Reserved|Reserved|0"
                                                : "Reserved|Reserved|Reserved|0|0",
    };
    OracleFile made{{structure, ipv6, 1767225600, {}}, layout};
    Address first{};
    for (auto cut = cuts.begin(); cut != cuts.end(); ++cut) {
        Address last = *cut;
        if (!Step(last, ipv6, -1) || last < first)
            continue;
        if (random() % 5 != 0)
            made.file.ranges.push_back(
                {AddressText(first, ipv6), AddressText(last, ipv6), regions[random() % regions.size()]});
        first = *cut;
    }
    Address top{};
    std::fill_n(top.begin(), width, 0xff);
    made.file.ranges.push_back({AddressText(first, ipv6), AddressText(top, ipv6), regions[0]});
    return made;
}

// Each range's first and last address and those beside them.
std::vector<std::string> EdgeAddresses(const XdbFile &file)
{
    std::vector<std::string> addresses;
    for (const XdbRange &range : file.ranges) {
        for (const auto &[text, step] :
             {std::pair{range.first, -1}, {range.first, 0}, {range.last, 0}, {range.last, 1}}) {
            Address address = Parsed(text);
            if (Step(address, file.ipv6, step))
                addresses.push_back(AddressText(address, file.ipv6));
        }
    }
    return addresses;
}

// The region text of what the reader finds, "-" for nothing, written back in the file's layout.
std::string ReaderAnswer(const LocationSource &source, const std::string &address, XdbRegionLayout layout)
{
    const std::optional<SourceRecord> record = source.Find(*ParseIpAddress(address));
    if (!record)
        return "-";
    const auto field = [](std::string_view name) { return name.empty() ? std::string("0") : std::string(name); };
    std::string text = field(record->country) + '|';
    if (layout == XdbRegionLayout::WithArea)
        text += "0|";
    text += field(record->subdivision) + '|' + field(record->city) + '|' + field(record->isp);
    if (layout == XdbRegionLayout::WithCountryCode)
        text += '|' + field(record->countryCode);
    return text;
}

struct OracleCase
{
    const char *name;
    unsigned structure;
    bool ipv6;
    XdbRegionLayout layout;
};

class XdbOracle : public testing::TestWithParam<OracleCase>
{
};

TEST_P(XdbOracle, ReaderAndBindingAgreeAtEveryRangeEdge)
{
    if (!std::filesystem::exists(QUELLORY_XDB_ORACLE_BINDING "/index.js"))
        GTEST_SKIP() << "ip2region.js could not be fetched";
    const OracleCase &row = GetParam();
    const OracleFile made = RandomFile(row.structure, row.ipv6, row.layout, 43 + row.structure + 2 * row.ipv6);
    ScratchFolder folder;
    const auto file = folder.Write("random.xdb", XdbBytes(made.file));
    const std::vector<std::string> addresses = EdgeAddresses(made.file);
    std::string list;
    for (const std::string &address : addresses)
        list += address + '\n';
    const auto listFile = folder.Write("addresses", list);

    const FinishedRun oracle =
        RunToEnd({"/usr/bin/env", "node", QUELLORY_XDB_ORACLE_SCRIPT, QUELLORY_XDB_ORACLE_BINDING, file.string()},
                 std::chrono::minutes(2), listFile.string());
    ASSERT_EQ(oracle.exitStatus, 0) << oracle.errors;
    LoadedSource loaded = LoadLocationSourceAs(XdbFormat, file);
    ASSERT_TRUE(Succeeded(loaded));

    std::istringstream answers(oracle.output);
    std::size_t compared = 0;
    std::size_t found = 0;
    for (const std::string &address : addresses) {
        std::string expected;
        ASSERT_TRUE(std::getline(answers, expected)) << "the binding answered " << compared << " addresses";
        EXPECT_EQ(ReaderAnswer(**loaded, address, row.layout), expected) << address;
        found += expected != "-";
        ++compared;
    }
    // The comparison met both kinds of answer: regions and gaps.
    EXPECT_GT(found, addresses.size() / 2);
    EXPECT_LT(found, addresses.size());
}

INSTANTIATE_TEST_SUITE_P(Xdb, XdbOracle,
                         testing::Values(OracleCase{"Structure2WithArea", 2, false, XdbRegionLayout::WithArea},
                                         OracleCase{"Ipv4WithCountryCode", 3, false, XdbRegionLayout::WithCountryCode},
                                         OracleCase{"Ipv4FourFields", 3, false, XdbRegionLayout::FourFields},
                                         OracleCase{"Ipv6WithCountryCode", 3, true, XdbRegionLayout::WithCountryCode},
                                         OracleCase{"Ipv6FourFields", 3, true, XdbRegionLayout::FourFields}),
                         CaseName<OracleCase>);

} // namespace
