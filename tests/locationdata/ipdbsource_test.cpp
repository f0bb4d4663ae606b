/*
 * Checks the reading of IPDB files through the common LocationSource interface. Most tests
 * describe a file as an IpdbFile, with its address ranges, fields and languages, turn that into
 * bytes, write them to a scratch folder, load them and compare what lookups find at the ends of
 * ranges and in the gaps between. The broken-file table edits the bytes of one valid file, that of
 * BothFamilies, so its rows and the countries accepted after them depend on what that function
 * describes. A load for one lookup leaves most of a file unchecked, so there the tests allow more
 * outcomes.
 */
#include "anyformat.h"
#include "brokenfile.h"
#include "casetable.h"
#include "databasefile.h"
#include "ipdbfile.h"
#include "ipdbsource.h"
#include "succeeded.h"

#include <gtest/gtest.h>

using namespace service;

namespace {

// Case rows print by their names.
using ::PrintTo;

// Names the format outright, so a file that is not IPDB is refused instead of being tried as
// another format. The check is an EXPECT because a fatal ASSERT can only stand in a function that
// returns void.
std::unique_ptr<const LocationSource> LoadOrFail(const std::filesystem::path &file,
                                                 LoadFor purpose = LoadFor::ManyLookups)
{
    LoadedSource loaded = LoadLocationSourceAs(IpdbFormat, file, DefaultMaxDataBytes, purpose);
    EXPECT_TRUE(Succeeded(loaded));
    return std::move(loaded).Value();
}

// Each call writes the same name, data.ipdb. Tests that keep two sources from one folder therefore
// load them for many lookups, where the file is read whole, and not mapped.
std::unique_ptr<const LocationSource> Loaded(const IpdbFile &file, ScratchFolder &folder,
                                             LoadFor purpose = LoadFor::ManyLookups)
{
    return LoadOrFail(folder.Write("data.ipdb", IpdbBytes(file)), purpose);
}

// The country of the record that holds address, "-" when none does.
std::string CountryOf(const LocationSource &source, std::string_view address)
{
    // A mistyped address in a test's table comes back as a text that matches no expected country.
    // It would otherwise pass for a gap, "-".
    const std::optional<IpAddress> parsed = ParseIpAddress(address);
    if (!parsed)
        return "not an address: " + std::string(address);
    const std::optional<SourceRecord> record = source.Find(*parsed);
    // A record with an empty country gives "", which stays distinct from "-" for no record at all.
    return record ? std::string(record->country) : "-";
}

// Gives a braced list of values its type, so that Values({}) means a record without any value.
std::vector<std::string> Values(std::initializer_list<std::string> values) { return values; }

// Three layouts of IPv4 data: in an IPv6 tree, in an IPv4 tree under ::ffff:0:0/96 as IPIP.net
// writes its IPv4 files, and in a 32-bit tree of its own.
struct Ipv4Layout
{
    const char *name;
    // A set of bits as the metadata has it: 1 for IPv4, 2 for IPv6, 3 for both.
    unsigned ipVersion;
    // True when an IPv4 address is followed from the root by its own 32 bits, without first
    // passing the 96 bits of the mapped prefix.
    bool ipv4AtRoot;
};

class Ipv4Ranges : public testing::TestWithParam<Ipv4Layout>
{
};

TEST_P(Ipv4Ranges, EndsBelongToTheirRangeAndGapsToNone)
{
    IpdbFile file;
    file.ipVersion = GetParam().ipVersion;
    file.ipv4AtRoot = GetParam().ipv4AtRoot;
    file.ranges = {
        {"0.0.0.0/32", Values({"Zero", "", "", "", ""})},  {"1.0.0.0/24", Values({"A", "", "", "", ""})},
        {"1.0.1.0/24", Values({"B", "", "", "", ""})},     {"10.0.0.0/8", Values({"C", "", "", "", ""})},
        {"128.0.0.0/1", Values({"High", "", "", "", ""})},
    };
    ScratchFolder folder;
    const std::pair<const char *, const char *> expected[] = {
        {"0.0.0.0", "Zero"},      {"0.0.0.1", "-"},      {"0.255.255.255", "-"},      {"1.0.0.0", "A"},
        {"1.0.0.255", "A"},       {"1.0.1.0", "B"},      {"1.0.1.255", "B"},          {"1.0.2.0", "-"},
        {"9.255.255.255", "-"},   {"10.0.0.0", "C"},     {"10.255.255.255", "C"},     {"11.0.0.0", "-"},
        {"127.255.255.255", "-"}, {"128.0.0.0", "High"}, {"255.255.255.255", "High"},
    };
    // Read whole and checked, mapped and checked for a list, or mapped for one lookup: the same answers.
    for (const LoadFor purpose : {LoadFor::ManyLookups, LoadFor::List, LoadFor::OneLookup}) {
        // The source lives for one pass only, so a mapped file is let go before the next pass
        // writes data.ipdb again.
        const auto source = Loaded(file, folder, purpose);
        for (const auto &[address, country] : expected)
            EXPECT_EQ(CountryOf(*source, address), country) << address;
        EXPECT_EQ(source->HoldsIpv6(), (file.ipVersion & 2) != 0);
        // The count of ranges is asserted only for the loads that check the whole tree; one made
        // for a single lookup does not go through it.
        if (purpose != LoadFor::OneLookup) {
            EXPECT_EQ(source->Ranges(), 5u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ipdb, Ipv4Ranges,
                         testing::Values(Ipv4Layout{"InAnIpv6Tree", 3, false},
                                         Ipv4Layout{"UnderTheMappedPrefix", 1, false},
                                         Ipv4Layout{"AtTheRoot", 1, true}),
                         CaseName<Ipv4Layout>);

// The sample that several tests share. Its ranges are sparse, which leaves children that lead
// nowhere for the broken-file rows to redirect. A country renamed here must be renamed in the
// tests that expect it, including the list in ReadForOneLookupIsRefusedOrNeverReadOutside.
IpdbFile BothFamilies()
{
    IpdbFile file;
    file.ranges = {
        {"1.0.0.0/24", Values({"Four", "", "", "", ""})},
        {"::1/128", Values({"Loopback", "", "", "", ""})},
        {"2001:db8::/32", Values({"Doc", "", "", "", ""})},
        {"240e::/20", Values({"Telecom", "", "", "", ""})},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/127", Values({"Top", "", "", "", ""})},
    };
    return file;
}

// Two of the ranges end within a group of 16 bits. 240e::/20 fixes 240e and the next 4 bits, so it
// runs to 240e:fff:… and 240e:1000:: is the first address outside. The /127 holds just the last
// two addresses, ending in fffe and ffff.
TEST(Ipdb, Ipv6EndsBelongToTheirRangeAndGapsToNone)
{
    ScratchFolder folder;
    const auto source = Loaded(BothFamilies(), folder);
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
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffd", "-"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe", "Top"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "Top"},
    };
    for (const auto &[address, country] : expected)
        EXPECT_EQ(CountryOf(*source, address), country) << address;
    EXPECT_TRUE(source->HoldsIpv6());
    EXPECT_EQ(source->Ranges(), 5u);
}

TEST(Ipdb, Ipv4AddressesOfAnIpv6TreeLieUnderTheMappedPrefix)
{
    ScratchFolder folder;
    const auto source = Loaded(BothFamilies(), folder);
    // Both spellings lead along the same path of the tree: the IPv4 address gets the 96 bits of
    // ::ffff:0:0 put before it.
    EXPECT_EQ(CountryOf(*source, "1.0.0.7"), "Four");
    EXPECT_EQ(CountryOf(*source, "::ffff:1.0.0.7"), "Four");
    EXPECT_EQ(CountryOf(*source, "1.0.1.0"), "-");
    // Only there: IPv4-compatible and 6to4 addresses are addresses of their own.
    EXPECT_EQ(CountryOf(*source, "::1.0.0.7"), "-");
    EXPECT_EQ(CountryOf(*source, "2002:100:7::"), "-");
}

TEST(Ipdb, FamilyTheFileDoesNotHoldFindsNothing)
{
    ScratchFolder folder;
    IpdbFile ipv6Only = BothFamilies();
    ipv6Only.ipVersion = 2;
    const auto ipv6Source = Loaded(ipv6Only, folder);
    EXPECT_EQ(CountryOf(*ipv6Source, "1.0.0.7"), "-");
    EXPECT_EQ(CountryOf(*ipv6Source, "2001:db8::1"), "Doc");

    IpdbFile ipv4Only;
    ipv4Only.ipVersion = 1;
    ipv4Only.ranges = {{"1.0.0.0/24", Values({"Four", "", "", "", ""})}};
    const auto ipv4Source = Loaded(ipv4Only, folder);
    EXPECT_FALSE(ipv4Source->HoldsIpv6());
    EXPECT_EQ(CountryOf(*ipv4Source, "1.0.0.7"), "Four");
    // The same text finds "Four" in an IPv6 tree. Here the file claims no IPv6, so an address
    // written as IPv6 finds nothing even though its IPv4 part is in a range.
    EXPECT_EQ(CountryOf(*ipv4Source, "::ffff:1.0.0.7"), "-");

    // An IPv6 tree without the mapped prefix holds no IPv4 address.
    IpdbFile noIpv4;
    // The file claims both families here, so the empty answer has to come from the tree, which has
    // no path for the mapped prefix.
    noIpv4.ranges = {{"2001:db8::/32", Values({"Doc", "", "", "", ""})}};
    EXPECT_EQ(CountryOf(*Loaded(noIpv4, folder), "1.0.0.7"), "-");
}

// Values are matched to a record's members by the name of their field, not by position:
// country_code comes eighth here and still fills countryCode. Fields such as idd_code, timezone
// and latitude have no place in the record and must not shift the others.
TEST(Ipdb, FieldsMapByNameAndUnknownOnesAreIgnored)
{
    IpdbFile file;
    file.fields = {"idd_code",   "country_name", "timezone",     "region_name", "city_name",
                   "isp_domain", "owner_domain", "country_code", "latitude"};
    file.ranges = {
        {"1.0.0.0/24", Values({"61", "澳大利亚", "UTC+10", "昆士兰州", "布里斯班", "电信", "所有者", "AU", "-27.4"})},
        {"1.0.1.0/24", Values({"86", "中国", "UTC+8", "福建", "福州", "", "所有者", "CN", "26.1"})},
    };
    ScratchFolder folder;
    const auto source = Loaded(file, folder);
    const SourceRecord record = *source->Find(*ParseIpAddress("1.0.0.1"));
    EXPECT_EQ(record.countryCode, "AU");
    EXPECT_EQ(record.country, "澳大利亚");
    EXPECT_EQ(record.subdivision, "昆士兰州");
    EXPECT_EQ(record.city, "布里斯班");
    EXPECT_EQ(record.isp, "电信");
    // No field of this file supplies these two, so they keep their empty values, "" and 0.
    EXPECT_EQ(record.subdivisionCode, "");
    EXPECT_EQ(record.cityId, 0u);
    // Without an ISP, the network's owner.
    EXPECT_EQ(source->Find(*ParseIpAddress("1.0.1.1"))->isp, "所有者");
}

// The city comes before the country here, so a reader that relied on the usual order would swap
// them.
TEST(Ipdb, MissingFieldsAreEmpty)
{
    IpdbFile file;
    file.fields = {"city_name", "country_name"};
    file.ranges = {{"1.0.0.0/24", Values({"福州", "中国"})}};
    ScratchFolder folder;
    const auto source = Loaded(file, folder);
    const SourceRecord record = *source->Find(*ParseIpAddress("1.0.0.1"));
    EXPECT_EQ(record.country, "中国");
    EXPECT_EQ(record.city, "福州");
    EXPECT_EQ(record.subdivision, "");
    EXPECT_EQ(record.isp, "");
    EXPECT_EQ(record.countryCode, "");
}

TEST(Ipdb, ChineseNamesWhenTheFileHasThem)
{
    IpdbFile file;
    file.fields = {"country_name", "region_name", "city_name"};
    // The number is the position of a language's first value in a record. With three fields, EN
    // takes values 0 to 2 and CN takes 3 to 5, so each record below holds six values.
    file.languages = {{"EN", 0}, {"CN", 3}};
    file.ranges = {{"1.0.0.0/24", Values({"China", "Fujian", "Fuzhou", "中国", "福建", "福州"})}};
    ScratchFolder folder;
    const auto chineseSource = Loaded(file, folder);
    const SourceRecord chinese = *chineseSource->Find(*ParseIpAddress("1.0.0.1"));
    EXPECT_EQ(chinese.country, "中国");
    EXPECT_EQ(chinese.subdivision, "福建");
    EXPECT_EQ(chinese.city, "福州");
    // The flags tell which language the names were taken from; the second half of this test
    // expects them false for the English names.
    EXPECT_TRUE(chinese.countryInChinese);
    EXPECT_TRUE(chinese.subdivisionInChinese);

    // Else the language that the metadata names first, wherever its values lie.
    file.languages = {{"EN", 3}, {"JP", 0}};
    // EN is named first but its values start at 3, so the names are China, Fujian and Fuzhou.
    // Taking the values that lie first would give the Japanese ones.
    file.ranges = {{"1.0.0.0/24", Values({"Chugoku", "Fukken", "Fukushu", "China", "Fujian", "Fuzhou"})}};
    const auto englishSource = Loaded(file, folder);
    const SourceRecord english = *englishSource->Find(*ParseIpAddress("1.0.0.1"));
    EXPECT_EQ(english.country, "China");
    EXPECT_EQ(english.subdivision, "Fujian");
    EXPECT_EQ(english.city, "Fuzhou");
    EXPECT_FALSE(english.countryInChinese);
    EXPECT_FALSE(english.subdivisionInChinese);
}

// A record may hold fewer values than the fields and languages call for. It is still found, and
// the values it lacks read as empty.
TEST(Ipdb, RecordOfTooFewValuesGivesEmptyNames)
{
    IpdbFile file;
    file.fields = {"country_name", "region_name", "city_name"};
    file.languages = {{"EN", 0}, {"CN", 3}};
    // CN needs values 3, 4 and 5. The first record ends after value 3, the second after value 0,
    // and the third has none.
    file.ranges = {
        {"1.0.0.0/24", Values({"China", "Fujian", "Fuzhou", "中国"})},
        {"1.0.1.0/24", Values({"China"})},
        {"1.0.2.0/24", Values({})},
    };
    ScratchFolder folder;
    const auto source = Loaded(file, folder);
    // Only the country is there in Chinese. The missing names stay empty and are not filled from
    // the English ones, which the record does hold.
    const SourceRecord partly = *source->Find(*ParseIpAddress("1.0.0.1"));
    EXPECT_EQ(partly.country, "中国");
    EXPECT_EQ(partly.subdivision, "");
    EXPECT_EQ(partly.city, "");
    for (const char *address : {"1.0.1.1", "1.0.2.1"}) {
        const SourceRecord empty = *source->Find(*ParseIpAddress(address));
        EXPECT_EQ(empty.country, "") << address;
        EXPECT_EQ(empty.subdivision, "") << address;
        EXPECT_EQ(empty.city, "") << address;
    }
    // A language whose values lie past all that a record of 65,535 bytes can hold.
    file.languages = {{"CN", 4000000000}};
    const SourceRecord beyond = *Loaded(file, folder)->Find(*ParseIpAddress("1.0.0.1"));
    EXPECT_EQ(beyond.country, "");
    EXPECT_EQ(beyond.city, "");
}

TEST(Ipdb, TellsItsFormatAndBuildTime)
{
    IpdbFile file = BothFamilies();
    // Seconds since the Unix epoch, which is why the time read back is compared through to_time_t.
    file.build = 1632451234;
    ScratchFolder folder;
    const auto source = Loaded(file, folder);
    EXPECT_EQ(source->Format(), "ipdb");
    ASSERT_TRUE(source->BuiltAt());
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*source->BuiltAt()), 1632451234);
}

// Each of the two files carries the name usual for the other format, so a choice made by file name
// would get both wrong.
TEST(Ipdb, IsToldByItsContentWhateverItsName)
{
    ScratchFolder folder;
    const auto file = folder.Write("ip2region.db", IpdbBytes(BothFamilies()));
    // Loaded without naming a format, unlike in the other tests, so that the loader has to tell it
    // from the bytes.
    auto loaded = LoadLocationSource(file, DefaultMaxDataBytes);
    ASSERT_TRUE(Succeeded(loaded));
    const auto &source = **loaded;
    EXPECT_EQ(source.Format(), "ipdb");
    EXPECT_EQ(CountryOf(source, "2001:db8::1"), "Doc");

    // And an ip2region file stays one, whatever its name.
    const auto region = folder.Write("data.ipdb", DatabaseBytes({{0, 0xffffffff, "Land|0|0|0|0"}}));
    auto regionLoaded = LoadLocationSource(region, DefaultMaxDataBytes);
    ASSERT_TRUE(Succeeded(regionLoaded));
    EXPECT_EQ((*regionLoaded)->Format(), "ip2region");
}

// The first node of bytes with a child that leads nowhere.
std::uint32_t NodeWithAnEmptyChild(std::string_view bytes, int &side)
{
    const std::uint32_t nodeCount = IpdbNodeCount(bytes);
    // A child below the node count is another node, one equal to it leads nowhere, and a greater
    // one points at a record. The inner loop counts with the caller's side, so on return it holds
    // the side of the child that was found.
    for (std::uint32_t node = 0; node < nodeCount; ++node)
        for (side = 0; side < 2; ++side)
            if (IpdbChild(bytes, node, side) == nodeCount)
                return node;
    // Reached only if the sample's ranges leave no gap, in which case the rows that redirect an
    // empty child have nothing to work on.
    throw std::logic_error("every child leads somewhere");
}

// Redirects a child that led nowhere, so no path to one of the sample's ranges is cut. The value
// is read as any child is: below the node count it is a node, above it a record.
void SetEmptyChild(std::string &bytes, std::uint32_t value)
{
    int side = 0;
    const std::uint32_t node = NodeWithAnEmptyChild(bytes, side);
    PutUint32Be(bytes, IpdbChildOffset(bytes, node, side), value);
}

// The file's metadata with its first from replaced by to.
void ChangeMetadata(std::string &bytes, std::string_view from, std::string_view to)
{
    // The metadata starts after the 4 bytes that hold its length.
    std::string metadata(bytes.substr(4, IpdbMetadataLength(bytes)));
    const std::size_t at = metadata.find(from);
    // A row whose text is no longer in the metadata stops here and says so, instead of going on
    // with an unbroken file.
    if (at == std::string::npos)
        throw std::logic_error("no " + std::string(from) + " in " + metadata);
    metadata.replace(at, from.size(), to);
    // The new text may be longer or shorter than the old, and the nodes and records lie after it,
    // so the file is put together anew.
    bytes = WithIpdbMetadata(bytes, metadata);
}

class BrokenIpdbFile : public testing::TestWithParam<BrokenFile>
{
};

TEST_P(BrokenIpdbFile, IsRefusedInOneLineNamingTheFile)
{
    std::string bytes = IpdbBytes(BothFamilies());
    GetParam().breakIt(bytes);
    ExpectRefusedInOneLine(IpdbFormat, bytes, "broken.ipdb", GetParam().message);
}

// Mapped for one lookup, the file's tree and records go unchecked but for the record a lookup finds:
// a broken file is refused, or its lookups find nothing or a record of those written, and read nothing
// outside the file.
TEST_P(BrokenIpdbFile, ReadForOneLookupIsRefusedOrNeverReadOutside)
{
    std::string bytes = IpdbBytes(BothFamilies());
    GetParam().breakIt(bytes);
    ScratchFolder folder;
    const auto file = folder.Write("broken.ipdb", bytes);
    const auto loaded = LoadLocationSourceAs(IpdbFormat, file, DefaultMaxDataBytes, LoadFor::OneLookup);
    // A refusal is a good outcome for any row here; its message is left to the test above.
    if (!loaded)
        return;
    for (const char *address :
         {"1.0.0.1", "8.8.8.8", "::1", "2001:db8::1", "240e::1", "::2", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"}) {
        const std::string country = CountryOf(**loaded, address);
        // A redirected child may lead a lookup to another range's record, so any country that was
        // written is accepted. An empty or garbled one is not.
        EXPECT_TRUE(country == "-" || country == "Four" || country == "Loopback" || country == "Doc" ||
                    country == "Telecom" || country == "Top")
            << address << ": " << country;
    }
}

// Many rows edit a number by writing in front of it. "-" makes it negative, and 9999 before a
// count of 300 makes 9999300. Where the value must change its type, the old number is handed to a
// new key, "x", so the metadata stays valid JSON and only the type is at fault. An ip_version of 4
// has neither the bit for IPv4 (1) nor the one for IPv6 (2). CutInTheNodes keeps 12 bytes of data,
// one and a half nodes of 8 bytes.
INSTANTIATE_TEST_SUITE_P(
    Load, BrokenIpdbFile,
    testing::Values(
        BrokenFile{"Empty", [](std::string &bytes) { bytes.clear(); }, "cut short"},
        BrokenFile{"HalfALength", [](std::string &bytes) { bytes.resize(3); }, "cut short"},
        BrokenFile{"CutInTheMetadata", [](std::string &bytes) { bytes.resize(20); }, "metadata length"},
        BrokenFile{"CutInTheRecords", [](std::string &bytes) { bytes.resize(bytes.size() - 1); }, "cut short"},
        BrokenFile{"CutInTheNodes", [](std::string &bytes) { bytes.resize(IpdbDataOffset(bytes) + 12); },
                   "cut short"},
        BrokenFile{"Padded", [](std::string &bytes) { bytes += "more"; }, "where the metadata says"},
        BrokenFile{"MetadataLengthPastTheEnd",
                   [](std::string &bytes) { PutUint32Be(bytes, 0, std::uint32_t(bytes.size())); }, "metadata length"},
        BrokenFile{"MetadataLengthOfAllOnes", [](std::string &bytes) { PutUint32Be(bytes, 0, 0xffffffff); },
                   "metadata length"},
        BrokenFile{"MetadataLengthCutsTheJson",
                   [](std::string &bytes) { PutUint32Be(bytes, 0, IpdbMetadataLength(bytes) - 1); }, "not JSON"},
        BrokenFile{"MetadataNotJson", [](std::string &bytes) { bytes = WithIpdbMetadata(bytes, "{node_count: 1}"); },
                   "not JSON"},
        BrokenFile{"MetadataNotUtf8", [](std::string &bytes) { ChangeMetadata(bytes, "\"CN\"", "\"C\xff\""); },
                   "not JSON"},
        // A parser that recursed would run out of stack long before the end of these.
        BrokenFile{"MetadataNestedDeeply",
                   [](std::string &bytes) { bytes = WithIpdbMetadata(bytes, std::string(1'000'000, '[')); },
                   "not JSON"},
        BrokenFile{"MetadataNotAnObject",
                   [](std::string &bytes) { bytes = WithIpdbMetadata(bytes, "[\"node_count\"]"); },
                   "not a JSON object"},
        BrokenFile{"NodeCountAString", [](std::string &bytes) { ChangeMetadata(bytes, "\"node_count\":", "\"node_count\":\"1\",\"x\":"); },
                   "node_count"},
        BrokenFile{"NodeCountMissing", [](std::string &bytes) { ChangeMetadata(bytes, "\"node_count\"", "\"nodes\""); },
                   "node_count"},
        BrokenFile{"NodeCountNegative", [](std::string &bytes) { ChangeMetadata(bytes, "\"node_count\":", "\"node_count\":-"); },
                   "node_count"},
        BrokenFile{"NodesPastTheData",
                   [](std::string &bytes) { ChangeMetadata(bytes, "\"node_count\":", "\"node_count\":9999"); },
                   "nodes run past the data"},
        BrokenFile{"NoNode",
                   [](std::string &bytes) {
                       // The whole number is matched and replaced. A 0 written in front of it
                       // would leave a leading zero, which JSON does not allow, and the row would
                       // test the parser instead.
                       ChangeMetadata(bytes, "\"node_count\":" + std::to_string(IpdbNodeCount(bytes)),
                                      "\"node_count\":0");
                   },
                   "no node"},
        BrokenFile{"LanguagesMissing", [](std::string &bytes) { ChangeMetadata(bytes, "\"languages\"", "\"langs\""); },
                   "languages"},
        BrokenFile{"LanguagesEmpty", [](std::string &bytes) { ChangeMetadata(bytes, "{\"CN\":0}", "{}"); },
                   "languages"},
        BrokenFile{"LanguageOffsetNotANumber", [](std::string &bytes) { ChangeMetadata(bytes, "\"CN\":0", "\"CN\":\"0\""); },
                   "offset"},
        BrokenFile{"FieldsMissing", [](std::string &bytes) { ChangeMetadata(bytes, "\"fields\"", "\"names\""); },
                   "fields"},
        BrokenFile{"FieldsEmpty",
                   [](std::string &bytes) {
                       // Cuts from the key "fields" to the end of the metadata, so this relies on
                       // fields being the last key; the replacement brings back the closing brace.
                       const std::string metadata(bytes.substr(4, IpdbMetadataLength(bytes)));
                       ChangeMetadata(bytes, metadata.substr(metadata.find("\"fields\":")), "\"fields\":[]}");
                   },
                   "fields"},
        BrokenFile{"FieldNotAName", [](std::string &bytes) { ChangeMetadata(bytes, "\"city_name\"", "3"); },
                   "field 2 is not a name"},
        BrokenFile{"IpVersionMissing", [](std::string &bytes) { ChangeMetadata(bytes, "\"ip_version\"", "\"ipv\""); },
                   "ip_version"},
        BrokenFile{"IpVersionOfNeither", [](std::string &bytes) { ChangeMetadata(bytes, "\"ip_version\":3", "\"ip_version\":4"); },
                   "neither IPv4"},
        BrokenFile{"BuildNotATime", [](std::string &bytes) { ChangeMetadata(bytes, "\"build\":", "\"build\":-"); },
                   "build"},
        BrokenFile{"BuildPastTheClock",
                   [](std::string &bytes) { ChangeMetadata(bytes, "\"build\":", "\"build\":99999999999"); }, "build"},
        BrokenFile{"TotalSizeNotASize",
                   [](std::string &bytes) { ChangeMetadata(bytes, "\"total_size\":", "\"total_size\":0.5,\"x\":"); },
                   "total_size"},
        BrokenFile{"PointerPastTheEnd", [](std::string &bytes) { SetEmptyChild(bytes, 0xfffffff0); },
                   "points past the data"},
        BrokenFile{"PointerToTheLastByte",
                   [](std::string &bytes) {
                       const std::size_t dataSize = bytes.size() - IpdbDataOffset(bytes);
                       const std::uint32_t nodeCount = IpdbNodeCount(bytes);
                       // A record's pointer is its offset in the data, less the 8 bytes of each
                       // node, plus the node count. With 100 nodes and 2000 bytes of data, the
                       // last byte, 1999, is 1999 - 800 + 100 = 1299. A record starts with a
                       // length of two bytes, and only one is left there.
                       SetEmptyChild(bytes, std::uint32_t(dataSize - 1 - std::size_t{nodeCount} * 8 + nodeCount));
                   },
                   "points past the data"},
        BrokenFile{"RecordRunsPastTheEnd",
                   [](std::string &bytes) {
                       // The length of the first record, 8 bytes after the nodes.
                       const std::size_t record = IpdbDataOffset(bytes) + std::size_t{IpdbNodeCount(bytes)} * 8 + 8;
                       // Both bytes of the length become 0xff, which makes it 65,535, more than
                       // this small file has left.
                       bytes[record] = bytes[record + 1] = '\xff';
                   },
                   "points at a record that runs past the data"},
        BrokenFile{"LoopToTheRoot", [](std::string &bytes) { SetEmptyChild(bytes, 0); }, "loops back at node 0"},
        BrokenFile{"LoopToItself",
                   [](std::string &bytes) {
                       int side = 0;
                       const std::uint32_t node = NodeWithAnEmptyChild(bytes, side);
                       // The value is the node's own number, known only once the node is found, so
                       // SetEmptyChild, which takes its value beforehand, does not serve here.
                       PutUint32Be(bytes, IpdbChildOffset(bytes, node, side), node);
                   },
                   "loops back"}),
    CaseName<BrokenFile>);

TEST(Ipdb, MissingFileIsRefusedSayingWhy)
{
    ScratchFolder folder;
    const auto file = folder.Path() / "absent.ipdb";
    const auto loaded = LoadLocationSourceAs(IpdbFormat, file);
    ASSERT_FALSE(loaded);
    // The reason after the path is the system's own text for a missing file, so it is expected
    // word for word as POSIX systems give it.
    EXPECT_EQ(loaded.Why(), file.string() + ": cannot be opened: No such file or directory");
}

TEST(Ipdb, FileLargerThanAllowedIsRefused)
{
    ScratchFolder folder;
    const std::string bytes = IpdbBytes(BothFamilies());
    const auto file = folder.Write("data.ipdb", bytes);
    // The limit is one byte below the file's size, the tightest case that must be refused. The
    // message has to name the option that raises the limit.
    const auto loaded = LoadLocationSourceAs(IpdbFormat, file, bytes.size() - 1);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.Why().find("--max-data-bytes"), std::string::npos);
}

} // namespace
