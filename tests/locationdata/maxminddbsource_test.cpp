/*
 * Builds MaxMind DB files in memory, writes them to a scratch folder, loads them and compares what
 * lookups return with what was put in. Names, CityRecord and FlatRecord make the records, CityFile
 * places them in networks, Written turns that description into a loaded source, and CountryAt
 * reduces a lookup to a country code. The broken-file tests spoil a file either in its metadata
 * before it is written or in its bytes afterwards, and expect a one-line refusal or lookups that
 * still end. The last tests name no format, so the loader must tell it from the content.
 */
#include "anyformat.h"
#include "casetable.h"
#include "databasefile.h"
#include "ip2regionsource.h"
#include "maxminddbfile.h"
#include "maxminddbsource.h"
#include "succeeded.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

using namespace service;

namespace {

// Case rows print by their names.
using ::PrintTo;

// A GeoIP2 City record: names in English, and in Chinese where given.
struct Place
{
    // Goes into the record as iso_code for a country or subdivision. CityRecord does not use it
    // for a city, which is why cities are given an empty one.
    const char *code;
    const char *english;
    // With nullptr the map gets no "zh-CN" entry at all, rather than an empty one, so a reader has
    // to fall back to English.
    const char *chinese = nullptr;
};

// The map of names by language that GeoIP2 keeps for a place. The French entry is the same for
// every place and no test expects it, so a reader that took whichever name came along would be
// noticed.
MmdbValue Names(const Place &place)
{
    std::vector<std::pair<std::string, MmdbValue>> names = {{"en", MmdbString(place.english)},
                                                            {"fr", MmdbString("(français)")}};
    if (place.chinese)
        names.emplace_back("zh-CN", MmdbString(place.chinese));
    return MmdbMap(names);
}

// Surrounds the values the tests expect with similar ones they do not: a continent, a registered
// country "ZZ", a second subdivision "2ND" and a geoname_id of 1 on the country. A reader that
// took a value from the wrong map, or the last subdivision instead of the first, would return one
// of these and fail.
MmdbValue CityRecord(const Place &country, const Place &subdivision, const Place &city, std::uint32_t geonameId,
                     const char *isp)
{
    return MmdbMap({
        {"city", MmdbMap({{"geoname_id", MmdbUint32(geonameId)}, {"names", Names(city)}})},
        {"continent", MmdbMap({{"code", MmdbString("XX")}, {"names", Names({"", "Somewhere"})}})},
        {"country",
         MmdbMap({{"geoname_id", MmdbUint32(1)}, {"iso_code", MmdbString(country.code)}, {"names", Names(country)}})},
        {"location", MmdbMap({{"latitude", MmdbDouble(-27.5)},
                              {"longitude", MmdbDouble(153.0)},
                              {"time_zone", MmdbString("Australia/Brisbane")}})},
        {"registered_country", MmdbMap({{"iso_code", MmdbString("ZZ")}, {"names", Names({"", "Elsewhere"})}})},
        {"subdivisions",
         MmdbArray({MmdbMap({{"iso_code", MmdbString(subdivision.code)}, {"names", Names(subdivision)}}),
                    MmdbMap({{"iso_code", MmdbString("2ND")}, {"names", Names({"", "Second"})}})})},
        {"traits", MmdbMap({{"isp", MmdbString(isp)}, {"is_anycast", MmdbBoolean(false)}})},
    });
}

// ip-location-db's record: English names at the top.
MmdbValue FlatRecord(const char *countryCode, const char *state1, const char *city)
{
    // There is a country code but no country name, so a lookup has to leave the name empty. state2
    // stands beside state1 to show that the subdivision comes from state1.
    return MmdbMap({
        {"city", MmdbString(city)},
        {"country_code", MmdbString(countryCode)},
        {"latitude", MmdbDouble(37.4)},
        {"longitude", MmdbDouble(-122.1)},
        {"postcode", MmdbString("94043")},
        {"state1", MmdbString(state1)},
        {"state2", MmdbString("Santa Clara County")},
        {"timezone", MmdbString("America/Los_Angeles")},
    });
}

// The four records have four different country codes, AU, CN, US and DE, so a code alone tells
// which record a lookup reached. They also differ in which names are Chinese: Brisbane has a
// Chinese country and city but an English subdivision.
const MmdbValue Brisbane = CityRecord({"AU", "Australia", "澳大利亚"}, {"QLD", "Queensland"},
                                      {"", "Brisbane", "布里斯班"}, 2174003, "Brisbane Telecom");
const MmdbValue Guangzhou = CityRecord({"CN", "China", "中国"}, {"GD", "Guangdong", "广东省"},
                                       {"", "Guangzhou", "广州"}, 1809858, "Guangdong Telecom");
// No Chinese names at all: each name read from this record must be the English one.
const MmdbValue Mountain =
    CityRecord({"US", "United States"}, {"CA", "California"}, {"", "Mountain View"}, 5375480, "Google");
const MmdbValue Berlin = CityRecord({"DE", "Germany", "德国"}, {"BE", "Land Berlin", "柏林"}, {"", "Berlin", "柏林"},
                                    2950159, "Deutsche Telekom");

// IPv4 and IPv6 networks with gaps between them, one carved out of a broader one.
MmdbFile CityFile(unsigned recordSize = 28)
{
    MmdbFile file;
    file.recordSize = recordSize;
    file.networks = {
        {"1.0.0.0/24", Brisbane},       {"8.0.0.0/8", Mountain},        {"8.8.8.0/24", Guangzhou},
        {"202.96.128.0/18", Guangzhou}, {"2001:db8::/32", Berlin},      {"2001:db8:1::/48", Brisbane},
        {"2400:cb00::/32", Guangzhou},  {"255.255.255.255/32", Berlin},
    };
    return file;
}

// Turns a refusal into an exception, which GoogleTest reports as a failure with the loader's own
// reason, so tests can use the source without checking it first.
std::unique_ptr<const LocationSource> LoadOrFail(const std::filesystem::path &file,
                                                 LoadFor purpose = LoadFor::ManyLookups)
{
    LoadedSource loaded = LoadLocationSourceAs(MaxMindDbFormat, file, DefaultMaxDataBytes, purpose);
    if (!loaded)
        throw std::runtime_error(loaded.Why());
    // The caller takes over the source; loaded is not used again after the move.
    return std::move(loaded).Value();
}

// The file goes into the caller's folder. Tests declare that folder before the source, so the
// source is destroyed first and the folder after it.
std::unique_ptr<const LocationSource> Written(const ScratchFolder &folder, const MmdbFile &file,
                                              const std::string &name = "test.mmdb",
                                              LoadFor purpose = LoadFor::ManyLookups)
{
    return LoadOrFail(folder.Write(name, MaxMindDbBytes(file).bytes), purpose);
}

std::optional<SourceRecord> Find(const LocationSource &source, const char *address)
{
    // An address that does not parse throws instead of returning nothing; otherwise a typing error
    // in a test would pass for an address without a record.
    const std::optional<IpAddress> parsed = ParseIpAddress(address);
    if (!parsed)
        throw std::invalid_argument(address);
    return source.Find(*parsed);
}

// The country code of the record found, "-" when none is.
std::string CountryAt(const LocationSource &source, const char *address)
{
    // A record without a country code gives an empty text, not "-", so a record that says little
    // stays distinct from no record.
    const std::optional<SourceRecord> record = Find(source, address);
    return record ? std::string(record->countryCode) : "-";
}

// One address at or beside the edge of a network in CityFile, and the country expected there. An
// edge off by one shows up as the neighbour's country or as "-".
struct RangeEnd
{
    // Becomes part of the test's name, so it holds letters and digits only and is different in
    // each row.
    const char *name;
    const char *address;
    const char *country; // "-" for none
};

// The parameters are the record size in bits, the purpose of loading and the address to look up.
class CityFileRange : public testing::TestWithParam<std::tuple<unsigned, LoadFor, RangeEnd>>
{
};

// Loaded whole, the IPv4 lookups go through the table; loaded for one lookup, through the tree as the
// file lies: both find the same.
TEST_P(CityFileRange, FindsTheRecordOfItsNetworkOnly)
{
    ScratchFolder folder;
    // The file is written anew for each combination, since the record size changes how the whole
    // tree is laid out.
    const auto source = Written(folder, CityFile(std::get<0>(GetParam())), "test.mmdb", std::get<1>(GetParam()));
    const RangeEnd &end = std::get<2>(GetParam());
    EXPECT_EQ(CountryAt(*source, end.address), end.country) << end.address;
}

INSTANTIATE_TEST_SUITE_P(
    MaxMindDb, CityFileRange,
    testing::Combine(
        testing::Values(24u, 28u, 32u), testing::Values(LoadFor::ManyLookups, LoadFor::OneLookup),
        testing::Values(RangeEnd{"Lowest", "0.0.0.0", "-"}, RangeEnd{"BeforeFirst", "0.255.255.255", "-"},
                        RangeEnd{"FirstOfSlash24", "1.0.0.0", "AU"}, RangeEnd{"LastOfSlash24", "1.0.0.255", "AU"},
                        RangeEnd{"AfterSlash24", "1.0.1.0", "-"}, RangeEnd{"BeforeSlash8", "7.255.255.255", "-"},
                        RangeEnd{"FirstOfSlash8", "8.0.0.0", "US"}, RangeEnd{"BeforeCarved", "8.8.7.255", "US"},
                        RangeEnd{"FirstOfCarved", "8.8.8.0", "CN"}, RangeEnd{"LastOfCarved", "8.8.8.255", "CN"},
                        RangeEnd{"AfterCarved", "8.8.9.0", "US"}, RangeEnd{"LastOfSlash8", "8.255.255.255", "US"},
                        RangeEnd{"AfterSlash8", "9.0.0.0", "-"}, RangeEnd{"FirstOfSlash18", "202.96.128.0", "CN"},
                        RangeEnd{"LastOfSlash18", "202.96.191.255", "CN"},
                        RangeEnd{"AfterSlash18", "202.96.192.0", "-"}, RangeEnd{"Highest", "255.255.255.255", "DE"},
                        RangeEnd{"BelowHighest", "255.255.255.254", "-"}, RangeEnd{"Ipv6Lowest", "::", "-"},
                        RangeEnd{"FirstOfIpv6", "2001:db8::", "DE"},
                        RangeEnd{"LastOfIpv6", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", "DE"},
                        RangeEnd{"BeforeIpv6", "2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", "-"},
                        RangeEnd{"AfterIpv6", "2001:db9::", "-"}, RangeEnd{"FirstOfCarvedIpv6", "2001:db8:1::", "AU"},
                        RangeEnd{"LastOfCarvedIpv6", "2001:db8:1:ffff:ffff:ffff:ffff:ffff", "AU"},
                        RangeEnd{"AfterCarvedIpv6", "2001:db8:2::", "DE"},
                        RangeEnd{"OtherIpv6", "2400:cb00:2048:1::c629:d7a2", "CN"},
                        RangeEnd{"Ipv6Highest", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "-"},
                        // IPv4 networks as an IPv6 tree keeps them, and as MaxMind's files map them too.
                        RangeEnd{"Ipv4Compatible", "::8.8.8.8", "CN"}, RangeEnd{"Ipv4Mapped", "::ffff:8.8.8.8", "CN"},
                        RangeEnd{"Ipv4MappedEnd", "::ffff:1.0.0.255", "AU"},
                        RangeEnd{"Ipv4MappedGap", "::ffff:1.0.1.0", "-"})),
    [](const testing::TestParamInfo<std::tuple<unsigned, LoadFor, RangeEnd>> &info) {
        // Gives names such as "FirstOfCarvedRecord28" and "FirstOfCarvedRecord28ForOneLookup".
        // Both the size and the purpose have to be in the name, because GoogleTest does not accept
        // two tests of one suite with the same name.
        return std::get<2>(info.param).name + std::string("Record") + std::to_string(std::get<0>(info.param)) +
               (std::get<1>(info.param) == LoadFor::OneLookup ? "ForOneLookup" : "");
    });

TEST(MaxMindDb, TellsItsFormatRangesDateAndFamilies)
{
    ScratchFolder folder;
    MmdbFile file;
    // Seconds since the Unix epoch. The expectation below builds a time point from the same
    // number, so no time zone plays a part.
    file.buildEpoch = 1780666107;
    file.networks = {{"1.0.0.0/24", Brisbane}, {"2001:db8::/32", Berlin}, {"10.0.0.0/8", Mountain}};
    const auto source = Written(folder, file);
    EXPECT_EQ(source->Format(), "mmdb");
    EXPECT_TRUE(source->HoldsIpv6());
    // The IPv4 networks that ::ffff:0:0/96 leads to as well are counted once.
    EXPECT_EQ(source->Ranges(), 3u);
    EXPECT_EQ(source->BuiltAt(), std::chrono::system_clock::time_point(std::chrono::seconds(1780666107)));
}

TEST(MaxMindDb, CountsEveryPieceOfACarvedNetworkAsARange)
{
    ScratchFolder folder;
    MmdbFile file;
    file.networks = {{"8.0.0.0/8", Mountain}, {"8.8.8.0/24", Guangzhou}};
    // The /8 less the /24 takes one piece at each of the lengths 9 to 24.
    EXPECT_EQ(Written(folder, file)->Ranges(), 17u);
}

TEST(MaxMindDb, FindsIpv4AsTheIpv6TreeKeepsIt)
{
    ScratchFolder folder;
    MmdbFile file;
    // Leaves ::ffff:0:0/96 free for a network of its own. The same IPv4 address then leads to
    // different records in its two IPv6 forms, which shows which of them a plain IPv4 lookup
    // follows.
    file.mapIpv4 = false;
    file.networks = {{"8.8.8.0/24", Mountain}, {"::ffff:0:0/96", Berlin}};
    const auto source = Written(folder, file);
    // Where libmaxminddb looks an IPv4 address up: at ::8.8.8.8, and not at ::ffff:8.8.8.8.
    EXPECT_EQ(CountryAt(*source, "8.8.8.8"), "US");
    EXPECT_EQ(CountryAt(*source, "::8.8.8.8"), "US");
    // An address written in the mapped form is looked up as the IPv6 address it is, and so reaches
    // Berlin.
    EXPECT_EQ(CountryAt(*source, "::ffff:8.8.8.8"), "DE");
    EXPECT_EQ(CountryAt(*source, "8.8.9.0"), "-");
}

TEST(MaxMindDb, Ipv4TreeFindsNoIpv6Address)
{
    ScratchFolder folder;
    MmdbFile file;
    file.ipVersion = 4;
    // The two halves cover the whole IPv4 space, so an address that finds nothing cannot have
    // fallen into a gap; its family is the reason.
    file.networks = {{"0.0.0.0/1", Brisbane}, {"128.0.0.0/1", Berlin}};
    const auto source = Written(folder, file);
    EXPECT_FALSE(source->HoldsIpv6());
    EXPECT_EQ(source->Ranges(), 2u);
    EXPECT_EQ(CountryAt(*source, "0.0.0.0"), "AU");
    EXPECT_EQ(CountryAt(*source, "127.255.255.255"), "AU");
    EXPECT_EQ(CountryAt(*source, "128.0.0.0"), "DE");
    EXPECT_EQ(CountryAt(*source, "::"), "-");
    EXPECT_EQ(CountryAt(*source, "::ffff:1.2.3.4"), "-");
    EXPECT_EQ(CountryAt(*source, "2001:db8::1"), "-");
}

TEST(MaxMindDb, ReadsGeoIp2NamesChineseFirst)
{
    ScratchFolder folder;
    const auto source = Written(folder, CityFile());
    const SourceRecord record = *Find(*source, "1.0.0.1");
    EXPECT_EQ(record.countryCode, "AU");
    EXPECT_EQ(record.country, "澳大利亚");
    // The flag is kept for each name separately: this record's country is Chinese while its
    // subdivision, checked next, is not.
    EXPECT_TRUE(record.countryInChinese);
    // No Chinese name: the English one.
    EXPECT_EQ(record.subdivisionCode, "QLD");
    EXPECT_EQ(record.subdivision, "Queensland");
    EXPECT_FALSE(record.subdivisionInChinese);
    EXPECT_EQ(record.city, "布里斯班");
    EXPECT_EQ(record.isp, "Brisbane Telecom");
    // The id is the city's geoname_id, not the 1 that the country's map carries under the same
    // key.
    EXPECT_EQ(record.cityId, 2174003u);

    const SourceRecord english = *Find(*source, "8.0.0.1");
    EXPECT_EQ(english.country, "United States");
    EXPECT_FALSE(english.countryInChinese);
    EXPECT_EQ(english.subdivisionCode, "CA");
    EXPECT_EQ(english.subdivision, "California");
    EXPECT_EQ(english.city, "Mountain View");

    // 2001:db8:2::1 is within the /32 but past the /48 carved out of it, so it reaches Berlin,
    // whose subdivision has both "Land Berlin" and a Chinese name.
    const SourceRecord chinese = *Find(*source, "2001:db8:2::1");
    EXPECT_EQ(chinese.subdivision, "柏林");
    EXPECT_TRUE(chinese.subdivisionInChinese);
}

TEST(MaxMindDb, ReadsTheFlatLayoutOfIpLocationDb)
{
    ScratchFolder folder;
    MmdbFile file;
    file.ipVersion = 4;
    file.recordSize = 24;
    file.networks = {{"8.8.8.0/24", FlatRecord("US", "California", "Mountain View")},
                     {"202.96.128.0/18", FlatRecord("CN", "Guangdong", "Guangzhou")}};
    const auto source = Written(folder, file);
    const SourceRecord record = *Find(*source, "8.8.8.8");
    EXPECT_EQ(record.countryCode, "US");
    // The code does not stand in for the missing name: the country stays empty although
    // countryCode is "US".
    EXPECT_EQ(record.country, "");
    EXPECT_EQ(record.subdivision, "California");
    EXPECT_FALSE(record.subdivisionInChinese);
    EXPECT_EQ(record.subdivisionCode, "");
    EXPECT_EQ(record.city, "Mountain View");
    EXPECT_EQ(record.isp, "");
    // Zero is how a record without a geoname_id shows its city's id.
    EXPECT_EQ(record.cityId, 0u);
    // The last address of the /18, so the second record is checked at its network's edge as well.
    EXPECT_EQ(Find(*source, "202.96.191.255")->subdivision, "Guangdong");
}

TEST(MaxMindDb, IgnoresUnknownFieldsAndTakesWrongTypesAsMissing)
{
    ScratchFolder folder;
    MmdbFile file;
    file.networks = {
        {"10.0.0.0/8",
         MmdbMap({
             {"unknown", MmdbArray({MmdbMap({{"deep", MmdbArray({MmdbUint64(1), MmdbDouble(2)})}}), MmdbString("x")})},
             {"country", MmdbMap({{"iso_code", MmdbUint32(36)}, {"names", MmdbArray({MmdbString("Australia")})}})},
             {"subdivisions", MmdbMap({{"0", MmdbMap({{"iso_code", MmdbString("QLD")}})}})},
             {"city", MmdbMap({{"geoname_id", MmdbString("2174003")},
                               {"names", MmdbMap({{"zh-CN", MmdbUint16(1)}, {"en", MmdbString("Brisbane")}})}})},
             {"traits",
              MmdbMap({{"isp", MmdbUint32(5)}, {"autonomous_system_organization", MmdbString("AS Brisbane")}})},
             {"zzz", MmdbBoolean(true)},
         })},
        {"11.0.0.0/8", MmdbString("not a map")},
        {"13.0.0.0/8", MmdbMap({{"country", MmdbString("AU")},
                                {"country_code", MmdbUint16(1)},
                                {"traits", MmdbString("Brisbane Telecom")},
                                {"isp", MmdbArray({})}})},
        {"12.0.0.0/8", MmdbMap({{"city", MmdbMap({{"geoname_id", MmdbUint64(std::uint64_t{1} << 32)},
                                                  {"names", MmdbMap({{"en", MmdbString("Big")}})}})},
                                {"country", MmdbMap({{"iso_code", MmdbString("US")}})}})},
    };
    const auto source = Written(folder, file);
    const SourceRecord record = *Find(*source, "10.1.2.3");
    EXPECT_EQ(record.countryCode, "");
    EXPECT_EQ(record.country, "");
    EXPECT_EQ(record.subdivisionCode, "");
    // The "zh-CN" entry is a number and counts as missing, so the English name is taken, just as
    // if there were no Chinese one.
    EXPECT_EQ(record.city, "Brisbane");
    EXPECT_FALSE(record.countryInChinese);
    EXPECT_EQ(record.cityId, 0u);
    // The isp of the wrong type is passed over and the search goes on to the autonomous system's
    // organization.
    EXPECT_EQ(record.isp, "AS Brisbane");

    // A record that is no map holds no names, and is still a record.
    const std::optional<SourceRecord> bare = Find(*source, "11.1.2.3");
    // The lookup must return a record here and not nothing: the network is in the file, even if
    // its record is only a text.
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->countryCode, "");
    EXPECT_EQ(bare->city, "");
    // Nothing of the right type.
    const std::optional<SourceRecord> wrong = Find(*source, "13.1.2.3");
    // Here the country, its flat code, the traits and the flat isp are all present with a wrong
    // type, so both layouts are tried and both come out empty.
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->country, "");
    EXPECT_EQ(wrong->countryCode, "");
    EXPECT_EQ(wrong->isp, "");
    // A geoname_id past 32 bits is none.
    EXPECT_EQ(Find(*source, "12.0.0.1")->cityId, 0u);
    // Only the id is dropped, at 4294967296 just above the largest 32-bit number; the name beside
    // it is still read.
    EXPECT_EQ(Find(*source, "12.0.0.1")->city, "Big");
}

TEST(MaxMindDb, TakesTheOperatorFromIspThenOrganizationThenAutonomousSystem)
{
    ScratchFolder folder;
    MmdbFile file;
    file.ipVersion = 4;
    // Each network tests one step of the order. The first has no isp, so organization wins over
    // the autonomous system; the second and third keep the fields at the top instead of under
    // traits. In the fourth an empty isp under traits counts as missing, and the search goes on to
    // organization at the top.
    file.networks = {
        {"1.0.0.0/8", MmdbMap({{"traits", MmdbMap({{
                                                       "organization",
                                                       MmdbString("Org"),
                                                   },
                                                   {"autonomous_system_organization", MmdbString("AS")}})}})},
        {"2.0.0.0/8", MmdbMap({{"autonomous_system_number", MmdbUint32(15169)},
                               {"autonomous_system_organization", MmdbString("GOOGLE")}})},
        {"3.0.0.0/8", MmdbMap({{"isp", MmdbString("Top ISP")}, {"organization", MmdbString("Top Org")}})},
        {"4.0.0.0/8", MmdbMap({{"traits", MmdbMap({{"isp", MmdbString("")}})}, {"organization", MmdbString("Org")}})},
        {"5.0.0.0/8", MmdbMap({{"country", MmdbMap({{"iso_code", MmdbString("DE")}})},
                               {"traits", MmdbMap({{"autonomous_system_organization", MmdbString("AS5")}})}})},
    };
    const auto source = Written(folder, file);
    EXPECT_EQ(Find(*source, "1.0.0.1")->isp, "Org");
    EXPECT_EQ(Find(*source, "2.0.0.1")->isp, "GOOGLE");
    EXPECT_EQ(Find(*source, "3.0.0.1")->isp, "Top ISP");
    EXPECT_EQ(Find(*source, "4.0.0.1")->isp, "Org");
    EXPECT_EQ(Find(*source, "5.0.0.1")->isp, "AS5");
}

TEST(MaxMindDb, RecordsLiveAsLongAsTheSource)
{
    ScratchFolder folder;
    const auto path = folder.Write("live.mmdb", MaxMindDbBytes(CityFile()).bytes);
    const auto source = LoadOrFail(path);
    // Taken before the file is removed and read after it, so its texts must not depend on the
    // file's name still leading to the same bytes.
    const SourceRecord record = *Find(*source, "8.8.8.8");
    // The file is mapped: its name may go, and another file take the name, while the source lives.
    std::filesystem::remove(path);
    folder.Write("live.mmdb", "replaced");
    EXPECT_EQ(record.country, "中国");
    EXPECT_EQ(record.isp, "Guangdong Telecom");
}

// An operator's "cp new old" or ": > old" changes the file itself, not its name: lookups go on from
// what was loaded, where a map of the file would die of SIGBUS.
TEST(MaxMindDb, LooksUpAsLoadedWhileItsFileIsCutShortAndOverwrittenInPlace)
{
    ScratchFolder folder;
    const auto path = folder.Write("served.mmdb", MaxMindDbBytes(CityFile()).bytes);
    const auto source = LoadOrFail(path);
    // Cuts the very file that was loaded, not a new one under its name.
    std::filesystem::resize_file(path, 0);
    EXPECT_EQ(Find(*source, "8.8.8.8")->isp, "Guangdong Telecom");
    // Opening with std::ios::in keeps the stream from truncating or replacing the file, so the
    // bytes go into the existing one. The stream is a temporary that closes at the end of the
    // statement, so its bytes are written before the size is checked.
    std::ofstream(path, std::ios::binary | std::ios::in) << std::string(4096, 'x');
    // Makes sure the overwrite took place; without it the lookups below would prove nothing.
    EXPECT_EQ(std::filesystem::file_size(path), 4096u);
    EXPECT_EQ(Find(*source, "8.8.8.8")->country, "中国");
    EXPECT_EQ(Find(*source, "8.8.8.8")->isp, "Guangdong Telecom");
}

// A row breaks the file in one of two ways: make describes a file that is already wrong, or
// breakIt alters the bytes after writing. Rows that use make for this pass a breakIt that does
// nothing.
struct BrokenFile
{
    const char *name;
    void (*breakIt)(MmdbBytes &file);
    // A part of the expected refusal, without the path that comes before it.
    const char *message;
    // Rows that alter only the bytes leave this out and start from a good CityFile. The lambda
    // captures nothing, so it converts to a plain function pointer.
    MmdbFile (*make)() = [] { return CityFile(); };
};

// The change travels with the description of the file and is handed to MaxMindDbBytes with the
// rest, so a row needs no offsets into the finished metadata.
MmdbFile WithMetadata(const std::string &key, MmdbValue value)
{
    MmdbFile file = CityFile();
    file.metadataChanges.emplace_back(key, std::move(value));
    return file;
}

// The bytes between the search tree and the data section. A tree record above the node count
// stands for a place in the data: its value less the node count and less 16 is the offset there.
// So nodeCount + 16 is the first byte of data, and nodeCount + 3 falls within the separator.
constexpr std::uint32_t Separator = 16;

class BrokenMaxMindDbFile : public testing::TestWithParam<BrokenFile>
{
};

TEST_P(BrokenMaxMindDbFile, IsRefusedWithOneLineNamingTheFile)
{
    // The order matters: breakIt needs the offsets that come with the finished bytes, and the file
    // must be on disk only after they are altered.
    MmdbBytes written = MaxMindDbBytes(GetParam().make());
    GetParam().breakIt(written);
    ScratchFolder folder;
    const auto file = folder.Write("broken.mmdb", written.bytes);
    const auto loaded = LoadLocationSourceAs(MaxMindDbFormat, file, DefaultMaxDataBytes);
    ASSERT_FALSE(loaded);
    const std::string &message = loaded.Why();
    // Position 0 means that the message starts with the path, so the user is told which file is at
    // fault.
    EXPECT_EQ(message.find(file.string() + ": "), 0u) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
}

// Loaded for one lookup, the tree is not walked first: a file broken in its tree may load, and each
// lookup then ends within the tree's depth with nothing, or with a record of the file's own.
TEST_P(BrokenMaxMindDbFile, LoadedForOneLookupIsRefusedOrLooksUpSafely)
{
    MmdbBytes written = MaxMindDbBytes(GetParam().make());
    GetParam().breakIt(written);
    ScratchFolder folder;
    const auto file = folder.Write("broken.mmdb", written.bytes);
    const auto loaded = LoadLocationSourceAs(MaxMindDbFormat, file, DefaultMaxDataBytes, LoadFor::OneLookup);
    // Both outcomes are accepted, since not every row breaks the tree; but a refusal still has to
    // begin with the path.
    if (!loaded) {
        EXPECT_EQ(loaded.Why().find(file.string() + ": "), 0u) << loaded.Why();
        return;
    }
    // The addresses lead into both halves of the IPv4 space, into IPv6 networks and into gaps, so
    // the lookups take different paths through the broken tree.
    for (const char *address : {"0.0.0.0", "1.0.0.1", "8.8.8.8", "8.9.0.1", "202.96.128.86", "255.255.255.255",
                                "2001:db8::1", "2001:db8:1::1", "2400:cb00::1", "ffff::1"}) {
        const std::string country = CountryAt(*loaded.Value(), address);
        // A record altered in the tree may lead to another network's data, so which country comes
        // back is left open. It must still be one of the four in CityFile, or none.
        EXPECT_TRUE(country == "-" || country == "AU" || country == "CN" || country == "US" || country == "DE")
            << address << ": " << country;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Load, BrokenMaxMindDbFile,
    testing::Values(
        BrokenFile{"Empty", [](MmdbBytes &file) { file.bytes.clear(); }, "is empty"},
        BrokenFile{"CutInTheTree", [](MmdbBytes &file) { file.bytes.resize(file.dataSection / 2); },
                   "holds no MaxMind DB metadata"},
        BrokenFile{"CutInTheData", [](MmdbBytes &file) { file.bytes.resize(file.dataSection + 10); },
                   "holds no MaxMind DB metadata"},
        BrokenFile{"CutInTheMetadata", [](MmdbBytes &file) { file.bytes.resize(file.bytes.size() - 20); },
                   "the MaxMind DB metadata is unusable"},
        BrokenFile{"RecordPastTheEnd",
                   [](MmdbBytes &file) {
                       // Node 0 is the root, and the record with index 1 is its second. The offset
                       // written is the size of the whole file, which is past the end because the
                       // data section starts well after the file's first byte.
                       PutMmdbRecord(file.bytes, 28, 0, 1,
                                     std::uint32_t(file.nodeCount + Separator + file.bytes.size()));
                   },
                   "node 0 points past the data"},
        BrokenFile{"RecordIntoTheMetadata",
                   [](MmdbBytes &file) {
                       // marker less dataSection is the marker's offset within the data. Adding 20
                       // passes its 14 bytes and lands 6 bytes into the metadata: inside the file,
                       // but no longer data.
                       PutMmdbRecord(file.bytes, 28, 0, 1,
                                     std::uint32_t(file.nodeCount + Separator + file.marker - file.dataSection + 20));
                   },
                   "node 0 points past the data"},
        BrokenFile{"RecordIntoTheSeparator",
                   [](MmdbBytes &file) { PutMmdbRecord(file.bytes, 28, 0, 1, file.nodeCount + 3); },
                   "node 0 points past the data"},
        BrokenFile{"RecordOfTheLastNodePastTheEnd",
                   [](MmdbBytes &file) { PutMmdbRecord(file.bytes, 28, file.nodeCount - 1, 0, 0x0fffffff); },
                   "points past the data"},
        BrokenFile{"LoopToTheRoot", [](MmdbBytes &file) { PutMmdbRecord(file.bytes, 28, 1, 0, 0); },
                   "the search tree loops back at node 0"},
        BrokenFile{"LoopToItself", [](MmdbBytes &file) { PutMmdbRecord(file.bytes, 28, 1, 0, 1); },
                   "the search tree loops back at node 1"},
        BrokenFile{"TreeLargerThanTheFile", [](MmdbBytes &) {}, "the MaxMind DB metadata is unusable",
                   [] { return WithMetadata("node_count", MmdbUint32(10000000)); }},
        BrokenFile{"TreeOverTheMetadata", [](MmdbBytes &) {}, "runs into the metadata",
                   [] {
                       // Room for the tree and the separator, but not before the marker.
                       const MmdbBytes plain = MaxMindDbBytes(CityFile());
                       // With 28-bit records a node takes 7 bytes, so this count gives a tree that
                       // ends 2 to 8 bytes past the start of the marker. With the marker at 1000,
                       // for example, 1008 / 7 is 144 nodes, or 1008 bytes.
                       return WithMetadata("node_count", MmdbUint32(std::uint32_t((plain.marker + 8) / 7)));
                   }},
        BrokenFile{"NoNodes", [](MmdbBytes &) {}, "the MaxMind DB metadata is unusable",
                   [] { return WithMetadata("node_count", MmdbUint32(0)); }},
        BrokenFile{"NodeCountAsText", [](MmdbBytes &) {}, "the MaxMind DB metadata is unusable",
                   [] { return WithMetadata("node_count", MmdbString("12")); }},
        BrokenFile{"IpVersionAsUint32", [](MmdbBytes &) {}, "the MaxMind DB metadata is unusable",
                   [] { return WithMetadata("ip_version", MmdbUint32(6)); }},
        BrokenFile{"IpVersionFive", [](MmdbBytes &) {}, "the MaxMind DB metadata is unusable",
                   [] { return WithMetadata("ip_version", MmdbUint16(5)); }},
        BrokenFile{"BuildEpochAsText", [](MmdbBytes &) {}, "the MaxMind DB metadata is unusable",
                   [] { return WithMetadata("build_epoch", MmdbString("2026-06-05")); }},
        BrokenFile{"LanguagesAsMap", [](MmdbBytes &) {}, "the MaxMind DB metadata is unusable",
                   [] { return WithMetadata("languages", MmdbMap({})); }},
        BrokenFile{"RecordSize27", [](MmdbBytes &) {}, "record size or binary format version",
                   [] { return WithMetadata("record_size", MmdbUint16(27)); }},
        BrokenFile{"BinaryFormat3", [](MmdbBytes &) {}, "record size or binary format version",
                   [] { return WithMetadata("binary_format_major_version", MmdbUint16(3)); }},
        BrokenFile{"MetadataNotAMap",
                   [](MmdbBytes &file) {
                       // Keeps the 14 bytes of the marker, so that the metadata is still found,
                       // and puts a text where its map should begin.
                       file.bytes.resize(file.marker + 14);
                       file.bytes += MmdbString("node_count").bytes;
                   },
                   "the MaxMind DB metadata is unusable"}),
    CaseName<BrokenFile>);

TEST(MaxMindDbFile, IsRefusedWhenLargerThanAllowedOrNotARegularFile)
{
    ScratchFolder folder;
    const std::string bytes = MaxMindDbBytes(CityFile()).bytes;
    const auto file = folder.Write("large.mmdb", bytes);
    // One byte less than the file's size is refused and the exact size, tried below, is accepted:
    // the limit itself is still allowed.
    const auto tooLarge = LoadLocationSourceAs(MaxMindDbFormat, file, bytes.size() - 1);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.Why(), file.string() + ": holds " + std::to_string(bytes.size()) + " bytes, more than the " +
                                  std::to_string(bytes.size() - 1) + " that --max-data-bytes allows");
    EXPECT_TRUE(Succeeded(LoadLocationSourceAs(MaxMindDbFormat, file, bytes.size())));

    const auto directory = LoadLocationSourceAs(MaxMindDbFormat, folder.Path(), DefaultMaxDataBytes);
    EXPECT_EQ(directory.Why(), folder.Path().string() + ": is not a regular file");
    // A FIFO with no writer is refused at once, not waited on.
    const auto fifo = folder.Path() / "fifo.mmdb";
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a loader
    // that did this would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(LoadLocationSourceAs(MaxMindDbFormat, fifo, DefaultMaxDataBytes).Why(),
              fifo.string() + ": is not a regular file");
    const auto missing = LoadLocationSourceAs(MaxMindDbFormat, folder.Path() / "missing.mmdb", DefaultMaxDataBytes);
    // Only the beginning is compared, because the rest of the message is the reason for the failed
    // open.
    EXPECT_TRUE(missing.Why().starts_with((folder.Path() / "missing.mmdb").string() + ": cannot be opened: "));
}

TEST(LocationData, TellsMaxMindDbByItsContentWhateverItsName)
{
    ScratchFolder folder;
    // The name suggests the other format on purpose; the content has to decide.
    const auto file = folder.Write("ip2region.db", MaxMindDbBytes(CityFile()).bytes);
    auto loaded = LoadLocationSource(file, DefaultMaxDataBytes);
    ASSERT_TRUE(Succeeded(loaded));
    const auto &source = *loaded;
    EXPECT_EQ(source->Format(), "mmdb");
    EXPECT_EQ(CountryAt(*source, "8.8.8.8"), "CN");

    // And an ip2region file named .mmdb is still read as one.
    const auto region = folder.Write("region.mmdb", DatabaseBytes({{0, 0xffffffff, "国|0|省|市|网"}}));
    // The ip2region file has one range over the whole IPv4 space, and its misleading name must not
    // send it to the MaxMind DB reader.
    auto regionLoaded = LoadLocationSource(region, DefaultMaxDataBytes);
    ASSERT_TRUE(Succeeded(regionLoaded));
    EXPECT_EQ((*regionLoaded)->Format(), "ip2region");
}

TEST(LocationData, BrokenMaxMindDbIsRefusedAsOneWithItsOwnMessage)
{
    ScratchFolder folder;
    MmdbBytes written = MaxMindDbBytes(CityFile());
    // Makes the second record of node 1 point at node 1 itself. The metadata at the end stays
    // intact, so the file can still be recognised as a MaxMind DB.
    PutMmdbRecord(written.bytes, 28, 1, 1, 1);
    const auto file = folder.Write("loop.db", written.bytes);
    auto loaded = LoadLocationSource(file, DefaultMaxDataBytes);
    ASSERT_FALSE(loaded);
    // The whole message is compared: the refusal must be the one about the tree, not a general one
    // about an unknown format.
    EXPECT_EQ(loaded.Why(), file.string() + ": the search tree loops back at node 1");
}

} // namespace
