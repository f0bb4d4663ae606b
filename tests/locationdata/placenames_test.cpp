/*
 * Tests the turning of raw location data into Chinese names, from the smallest tables up to whole
 * records. Provinces, carriers and country codes are looked up on their own first, the country
 * codes also against ICU's own tables. CatalogBytes then builds gettext catalogs in memory from
 * SomeTranslations, which the catalog and subdivision tests share; the broken-catalog cases depend
 * on the order and byte lengths of those entries. The record tests at the end run PlaceNames over
 * the installed iso-codes files, one shared instance serving the table of cases, and so need that
 * package on the machine.
 */
#include "carriernames.h"
#include "chinaprovinces.h"
#include "countrycodes.h"
#include "databasefile.h"
#include "messagecatalog.h"
#include "placenames.h"
#include "subdivisionnames.h"
#include "succeeded.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

using namespace service;

namespace {

TEST(ChinaProvinces, EverySpellingGivesTheUsualNameAndArea)
{
    // Filled by position: the spelling looked up, then the full name and the area it must give.
    struct Case
    {
        std::string_view name, fullName, area;
    };
    // Short forms, full forms and romanised ones must all meet in one entry. Shanxi and Shaanxi
    // are two provinces one letter apart, 山西省 in 华北 and 陕西省 in 西北, so a looser match on Latin
    // spellings would mix them up.
    const Case cases[] = {
        // As ip2region names them, and in full.
        {"北京", "北京市", "华北"},
        {"河北省", "河北省", "华北"},
        {"内蒙古", "内蒙古自治区", "华北"},
        {"黑龙江省", "黑龙江省", "东北"},
        {"上海市", "上海市", "华东"},
        {"台湾省", "台湾省", "华东"},
        {"湖南省", "湖南省", "华中"},
        {"广东", "广东省", "华南"},
        {"广西壮族自治区", "广西壮族自治区", "华南"},
        {"香港特别行政区", "香港特别行政区", "华南"},
        {"重庆", "重庆市", "西南"},
        {"西藏自治区", "西藏自治区", "西南"},
        {"宁夏回族自治区", "宁夏回族自治区", "西北"},
        {"新疆维吾尔自治区", "新疆维吾尔自治区", "西北"},
        // As English-language data and iso-codes spell them.
        {"Guangdong", "广东省", "华南"},
        {"GUANGDONG SHENG", "广东省", "华南"},
        {"Guangxi Zhuangzu Zizhiqu", "广西壮族自治区", "华南"},
        {"Guangxi Zhuang Autonomous Region", "广西壮族自治区", "华南"},
        {"Beijing Shi", "北京市", "华北"},
        {"Inner Mongolia", "内蒙古自治区", "华北"},
        {"Nei Mongol Zizhiqu", "内蒙古自治区", "华北"},
        {"Shanxi", "山西省", "华北"},
        {"Shaanxi", "陕西省", "西北"},
        {"Tibet", "西藏自治区", "西南"},
        {"Xizang Zizhiqu", "西藏自治区", "西南"},
        {"Hong Kong", "香港特别行政区", "华南"},
        {"Macao", "澳门特别行政区", "华南"},
        {"Xinjiang Uygur Zizhiqu", "新疆维吾尔自治区", "西北"},
    };
    for (const Case &c : cases) {
        // A null here ends the whole test, since the next lines dereference the pointer; the rows
        // after the failing one are then not tried.
        const ChinaProvince *province = FindChinaProvince(c.name);
        ASSERT_NE(province, nullptr) << c.name;
        EXPECT_EQ(province->fullName, c.fullName) << c.name;
        EXPECT_EQ(province->area, c.area) << c.name;
    }
}

TEST(ChinaProvinces, OtherNamesAreNone)
{
    // Near misses keep the match from being one of prefixes: "广" and "Shan" only begin a
    // province's name, "北京路" and "Guangdongx" go on after one, "广东省省" has its suffix twice, and
    // "Hebeiprovince" lacks the space before it.
    for (std::string_view name : {"", "0", "广", "广东省省", "东京都", "内网IP", "山", "北京路", "Guangdongx", "Shan",
                                  "Hebeiprovince", "California"})
        EXPECT_EQ(FindChinaProvince(name), nullptr) << name;
}

TEST(CarrierNames, MainChineseCarriersByTheirUsualNames)
{
    // A known carrier is recognised inside a longer network name, as in "Chinanet Guangdong
    // Province Network", while text that matches none comes back unchanged, the empty string
    // included. Merely containing 电信 is not enough, or 中华电信 would be shortened.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"电信", "电信"},
        {"中国电信", "电信"},
        {"China Telecom", "电信"},
        {"CHINANET-BACKBONE", "电信"},
        {"Chinanet Guangdong Province Network", "电信"},
        {"中国联通", "联通"},
        {"China Unicom Beijing", "联通"},
        {"China Mobile Communications Corporation", "移动"},
        {"China Tietong", "铁通"},
        {"CERNET", "教育网"},
        {"China Education and Research Network Center", "教育网"},
        // Others as the data gives them: Taiwan's 中华电信 is no 电信.
        {"中华电信", "中华电信"},
        {"Google LLC", "Google LLC"},
        {"Level3", "Level3"},
        {"", ""},
    };
    for (const auto &[isp, name] : cases)
        EXPECT_EQ(CarrierName(isp), name) << isp;
}

TEST(CountryCodes, ComeFromTheChineseRegionNames)
{
    const CountryCodes codes;
    // XX is the answer for whatever is no country: regions such as 欧洲, empty text, and a bare
    // beginning such as 圣. 几内亚 and 几内亚比绍 check that a name which begins another still gets its own
    // code.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"中国", "CN"},   {"美国", "US"},     {"日本", "JP"},   {"德国", "DE"},   {"澳大利亚", "AU"},
        {"刚果金", "CD"}, {"刚果布", "CG"},   {"孟加拉", "BD"}, {"几内亚", "GN"}, {"几内亚比绍", "GW"},
        {"欧洲", "XX"},   {"亚太地区", "XX"}, {"", "XX"},       {"内网IP", "XX"}, {"圣", "XX"},
    };
    for (const auto &[name, code] : cases)
        EXPECT_EQ(codes.CodeOf(name), code) << name;
    EXPECT_EQ(codes.NameOf("US"), "美国");
    // The displayed name has brackets that the looked-up 刚果金 above lacks, so CodeOf must accept a
    // spelling that NameOf does not return.
    EXPECT_EQ(codes.NameOf("CD"), "刚果（金）");
    EXPECT_EQ(codes.NameOf("XX"), "");
}

// The names are read from ICU's tables in one pass: each is the one ICU displays for its region, in
// Chinese, and in English for the codes of English names.
TEST(CountryCodes, AreTheNamesIcuDisplays)
{
    const CountryCodes codes;
    const icu::Locale chinese("zh");
    const icu::Locale english("en");
    std::size_t named = 0;
    // ICU's list of codes ends with a null pointer, which stops the loop.
    for (const char *const *code = icu::Locale::getISOCountries(); *code; ++code) {
        icu::UnicodeString display;
        icu::Locale("", *code).getDisplayCountry(chinese, display);
        // Declared anew for each code because toUTF8String appends to the string it is given; one
        // kept across rounds would gather all the names so far.
        std::string name;
        display.toUTF8String(name);
        // ICU falls back to the code itself when it has no Chinese name.
        EXPECT_EQ(codes.NameOf(*code), name == *code ? "" : name) << *code;
        // Counts the codes that have a real Chinese name, for the check after the loop.
        named += name == *code ? 0 : 1;
        display.remove();
        icu::Locale("", *code).getDisplayCountry(english, display);
        std::string englishName;
        display.toUTF8String(englishName);
        // A code without an English name is skipped, since ICU then gives back the code itself,
        // which is no name to look up.
        if (englishName != *code) {
            EXPECT_EQ(codes.CodeOfEnglish(englishName), *code) << englishName;
        }
    }
    // Without this the test could pass on nothing: were ICU's Chinese data absent, each name would
    // fall back to its code and an empty NameOf would count as right.
    EXPECT_GT(named, 240u);
}

TEST(CountryCodes, ComeFromTheEnglishRegionNamesToo)
{
    const CountryCodes codes;
    // "United" begins several countries' names and must not pick one of them.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"United States", "US"}, {"Australia", "AU"}, {"Japan", "JP"}, {"Hong Kong", "HK"},
        {"United", "XX"},        {"Reserved", "XX"},  {"", "XX"},      {"中国", "XX"},
    };
    for (const auto &[name, code] : cases)
        EXPECT_EQ(codes.CodeOfEnglish(name), code) << name;
    // The two lookups keep their languages apart: 中国 is unknown to CodeOfEnglish above, and Japan
    // to CodeOf.
    EXPECT_EQ(codes.CodeOf("Japan"), "XX");
}

// A gettext catalog of the given (original, translation) pairs, in either byte order.
std::string CatalogBytes(const std::vector<std::pair<std::string, std::string>> &entries, bool bigEndian = false)
{
    // A header of 20 bytes, then two tables of 8 bytes an entry, one for originals and one for
    // translations. With five pairs the texts begin at 20 + 5 * 16 = 100. The header field at
    // offset 4 is not written below and stays zero.
    std::string bytes(20 + entries.size() * 16, '\0');
    // Writes 32 bits at offset, lowest byte first unless bigEndian: 0x950412de becomes de 12 04
    // 95, or 95 04 12 de. It goes through the reference to bytes, so it stays valid while the
    // string grows.
    const auto put = [&](std::size_t offset, std::uint32_t value) {
        for (int index = 0; index < 4; ++index)
            bytes[offset + index] = char(value >> (bigEndian ? 24 - 8 * index : 8 * index));
    };
    // The magic number, written in the catalog's own byte order, is what tells a reader which
    // order the other numbers have.
    put(0, 0x950412de);
    put(8, std::uint32_t(entries.size()));
    put(12, 20);
    // The translations' table follows the originals' at once: at 20 + 5 * 8 = 60 for five pairs.
    put(16, std::uint32_t(20 + entries.size() * 8));
    for (std::size_t index = 0; index < entries.size(); ++index) {
        for (int side = 0; side < 2; ++side) {
            const std::string &text = side == 0 ? entries[index].first : entries[index].second;
            // Side 0 is the originals' table and side 1 the translations'. Of five pairs, the
            // translation at index 1 has its entry at 20 + 40 + 8 = 68.
            const std::size_t entry = 20 + side * entries.size() * 8 + index * 8;
            // The length leaves out the closing zero byte that is appended with the text.
            put(entry, std::uint32_t(text.size()));
            // The text's offset is the present end of the bytes, so it has to be written before
            // the text is appended.
            put(entry + 4, std::uint32_t(bytes.size()));
            bytes += text;
            bytes += '\0';
        }
    }
    return bytes;
}

// Entry numbers in the broken-catalog messages are indexes into this list, 0 to 4. The "menu"
// literal is split because the F of "File" would otherwise be read as a further hex digit of \x04.
// The plural original needs its length given, 3 + 1 + 4 = 8, since a string built from a plain
// literal would stop at the zero byte inside.
const std::vector<std::pair<std::string, std::string>> SomeTranslations{
    {"", "Content-Type: text/plain; charset=UTF-8\n"},
    {"California", "加利福尼亚州"},
    {std::string("menu\x04"
                 "File"),
     "文件"},
    {std::string("one\0many", 8), std::string("一\0多", 8)},
    {"Ontario", "安大略省"},
};

TEST(MessageCatalog, PlainTranslationsInEitherByteOrder)
{
    for (bool bigEndian : {false, true}) {
        const std::string bytes = CatalogBytes(SomeTranslations, bigEndian);
        auto read = ReadMessageCatalog(bytes);
        ASSERT_TRUE(Succeeded(read));
        const auto &catalog = *read;
        // The header, the entry with a context and the plural forms are left out.
        EXPECT_EQ(catalog.size(), 2u);
        EXPECT_EQ(catalog.at("California"), "加利福尼亚州");
        EXPECT_EQ(catalog.at("Ontario"), "安大略省");
    }
}

TEST(MessageCatalog, BrokenCatalogsAreRefused)
{
    // Little-endian, which the single-byte changes below rely on: each hits the lowest byte of its
    // number.
    const std::string good = CatalogBytes(SomeTranslations);
    std::string entryPastTheEnd = good;
    // California's offset is 142, after the 100 bytes of header and tables and the first pair's
    // texts. Its low byte set to ff makes it 255, beyond the catalog's 228 bytes.
    entryPastTheEnd[20 + 8 + 4] = '\xff'; // the second original's offset
    std::string countPastTheEnd = good;
    // Raises the count from 5 to 127. Entry 5 is the first that is not real: its translation's
    // place in the table, 60 + 40 = 100, is already text, which read as a length is far too large.
    countPastTheEnd[8] = '\x7f';
    std::string wrongMagic = good;
    wrongMagic[0] = 'x';
    // The cut by 10 bytes leaves 218, while the last translation runs from 215 to 227, so only
    // entry 4 is hit. The cut to 12 bytes ends inside the header.
    const std::pair<std::string, std::string> cases[] = {
        {"", "too short for a message catalog"},
        {good.substr(0, 12), "too short for a message catalog"},
        {wrongMagic, "not a message catalog"},
        {entryPastTheEnd, "entry 1 lies outside the catalog"},
        {countPastTheEnd, "entry 5 lies outside the catalog"},
        {good.substr(0, good.size() - 10), "entry 4 lies outside the catalog"},
    };
    for (const auto &[bytes, failure] : cases) {
        const auto read = ReadMessageCatalog(bytes);
        ASSERT_FALSE(read) << failure;
        EXPECT_EQ(read.Why(), failure);
    }
}

TEST(SubdivisionNames, AMissingFileIsNamed)
{
    ScratchFolder folder;
    // The catalog is a good one, so the load can fail only over the missing JSON file, whose path
    // must open the message.
    const auto catalog = folder.Write("names.mo", CatalogBytes(SomeTranslations));
    const auto missing = folder.Path() / "missing.json";
    const auto loaded = SubdivisionNames::Load(missing, catalog);
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.Why().starts_with(missing.string() + ": ")) << loaded.Why();
}

TEST(SubdivisionNames, ByCodeOrEnglishNameWithinTheCountry)
{
    ScratchFolder folder;
    // The entry whose code is a number must be passed over without failing the load. US-ZZ is well
    // formed but has no translation in the catalog.
    const auto json = folder.Write("subdivisions.json", R"({"3166-2": [
        {"code": "US-CA", "name": "California", "type": "State"},
        {"code": "CA-ON", "name": "Ontario", "type": "Province"},
        {"code": "US-ZZ", "name": "Untranslated", "type": "State"},
        {"code": 7, "name": "Broken"}]})");
    auto loaded = SubdivisionNames::Load(json, folder.Write("names.mo", CatalogBytes(SomeTranslations)));
    ASSERT_TRUE(Succeeded(loaded));
    const SubdivisionNames &names = *loaded;
    EXPECT_EQ(names.ChineseName("US", "CA", ""), "加利福尼亚州");
    EXPECT_EQ(names.ChineseName("US", "", "california"), "加利福尼亚州");
    // A code that the country does not have falls back to the English name; the line before shows
    // that the name's case does not matter.
    EXPECT_EQ(names.ChineseName("CA", "XX", "Ontario"), "安大略省");
    // California is known, but under US, so asking for it within CA finds nothing.
    EXPECT_EQ(names.ChineseName("CA", "", "California"), "");
    // An untranslated subdivision gives empty text, not its English name, which leaves the choice
    // of a fallback to the caller.
    EXPECT_EQ(names.ChineseName("US", "ZZ", "Untranslated"), "");
    EXPECT_EQ(names.ChineseName("", "", "California"), "");

    // One country's alone, for a lookup or two.
    auto american = SubdivisionNames::Load(json, folder.Path() / "names.mo", "US");
    ASSERT_TRUE(Succeeded(american));
    EXPECT_EQ(american->ChineseName("US", "CA", ""), "加利福尼亚州");
    // CA-ON stands in the same JSON file, yet a load limited to US must not hold it, by code or by
    // name.
    EXPECT_EQ(american->ChineseName("CA", "ON", "Ontario"), "");
}

// The names of the system's iso-codes, which the service's package depends on.
const PlaceNames &SystemPlaceNames()
{
    // Loaded at the first call and kept, so that the cases do not each read the iso-codes files
    // again.
    static const PlaceNames names(SubdivisionNames::Load(IsoSubdivisionsFile, IsoSubdivisionsChinese).Value());
    return names;
}

// The expected location is filled by position: country, code, area, region, city, carrier, city
// id.
struct NamingCase
{
    const char *what;
    SourceRecord record;
    NamedLocation named;
};

// GoogleTest finds this by the argument's namespace and prints the case's description in place of
// its raw bytes.
void PrintTo(const NamingCase &c, std::ostream *out) { *out << c.what; }

class PlaceNaming : public testing::TestWithParam<NamingCase>
{
};

TEST_P(PlaceNaming, GivesChineseNamesWhereverTheyCanBeHad)
{
    const NamedLocation named = SystemPlaceNames().Name(GetParam().record);
    // Compared field by field, so that a failure shows which name is wrong.
    const NamedLocation &expected = GetParam().named;
    EXPECT_EQ(named.country, expected.country);
    EXPECT_EQ(named.countryCode, expected.countryCode);
    EXPECT_EQ(named.area, expected.area);
    EXPECT_EQ(named.region, expected.region);
    EXPECT_EQ(named.city, expected.city);
    EXPECT_EQ(named.isp, expected.isp);
    EXPECT_EQ(named.cityId, expected.cityId);
}

// Fields a record leaves out keep their defaults. Names marked as Chinese are kept, so 德意志 is not
// replaced by ICU's 德国, but a Chinese province still gets its full name, 广西 becoming 广西壮族自治区. A
// missing code is found from the English country name, English cities stay as they are, and an
// area is expected only for China.
INSTANTIATE_TEST_SUITE_P(
    Records, PlaceNaming,
    testing::Values(
        NamingCase{"Ip2region",
                   {.country = "中国",
                    .countryInChinese = true,
                    .subdivision = "广东省",
                    .subdivisionInChinese = true,
                    .city = "广州市",
                    .isp = "电信",
                    .cityId = 2140},
                   {"中国", "CN", "华南", "广东省", "广州市", "电信", 2140}},
        NamingCase{"Ip2regionMunicipalityInFull",
                   {.country = "中国",
                    .countryInChinese = true,
                    .subdivision = "北京",
                    .subdivisionInChinese = true,
                    .city = "北京市",
                    .isp = "联通"},
                   {"中国", "CN", "华北", "北京市", "北京市", "联通", 0}},
        NamingCase{"EnglishOnly",
                   {.countryCode = "US",
                    .country = "United States",
                    .subdivision = "California",
                    .city = "Mountain View",
                    .isp = "Google LLC"},
                   {"美国", "US", "", "加利福尼亚州", "Mountain View", "Google LLC", 0}},
        NamingCase{"EnglishWithoutItsCode",
                   {.country = "United States", .subdivision = "California", .city = "Los Angeles"},
                   {"美国", "US", "", "加利福尼亚州", "Los Angeles", "", 0}},
        NamingCase{"SubdivisionByItsCode",
                   {.countryCode = "JP", .country = "Japan", .subdivisionCode = "13", .subdivision = "Tokyo-to"},
                   {"日本", "JP", "", "东京都", "", "", 0}},
        NamingCase{"ChineseNamesOfTheDataKept",
                   {.countryCode = "DE",
                    .country = "德意志",
                    .countryInChinese = true,
                    .subdivision = "巴伐利亚州",
                    .subdivisionInChinese = true,
                    .city = "慕尼黑"},
                   {"德意志", "DE", "", "巴伐利亚州", "慕尼黑", "", 0}},
        NamingCase{"ChinaInEnglish",
                   {.countryCode = "CN",
                    .country = "China",
                    .subdivision = "Guangdong",
                    .city = "Guangzhou",
                    .isp = "China Telecom"},
                   {"中国", "CN", "华南", "广东省", "Guangzhou", "电信", 0}},
        NamingCase{"ChineseProvinceOfTheDataInItsUsualName",
                   {.countryCode = "CN",
                    .country = "中国",
                    .countryInChinese = true,
                    .subdivision = "广西",
                    .subdivisionInChinese = true},
                   {"中国", "CN", "华南", "广西壮族自治区", "", "", 0}},
        NamingCase{"UnknownSubdivisionKeepsItsText",
                   {.countryCode = "US", .country = "United States", .subdivision = "Atlantis"},
                   {"美国", "US", "", "Atlantis", "", "", 0}},
        NamingCase{
            "CodeIcuDoesNotKnow", {.countryCode = "ZZ", .country = "Nowhere"}, {"Nowhere", "ZZ", "", "", "", "", 0}},
        NamingCase{"NothingKnown", {}, {"", "XX", "", "", "", "", 0}}));

// Read a country at a time, each country's names are read once, when its first record needs them,
// and each record is named from its own country's.
TEST(PlaceNames, ReadByCountryNamesEachRecordFromItsCountrys)
{
    // Logs each country asked for. It is declared before names, whose loader holds a reference to
    // it.
    std::vector<std::string> read;
    const PlaceNames names(
        [&read](std::string_view country) {
            read.emplace_back(country);
            return SubdivisionNames::Load(IsoSubdivisionsFile, IsoSubdivisionsChinese, country).Value();
        },
        PlaceNames::SubdivisionsRead::ByCountry);
    EXPECT_EQ(names.Name({.countryCode = "US", .country = "United States"}).country, "美国");
    EXPECT_TRUE(read.empty()); // no subdivision, nothing read
    EXPECT_EQ(names.Name({.countryCode = "US", .subdivision = "California"}).region, "加利福尼亚州");
    EXPECT_EQ(names.Name({.countryCode = "CA", .subdivisionCode = "ON"}).region, "安大略省");
    EXPECT_EQ(names.Name({.countryCode = "US", .subdivisionCode = "TX"}).region, "得克萨斯州");
    // Three records with subdivisions, but two reads: Texas is answered from what California's
    // lookup loaded. Reading again would give US, CA, US.
    EXPECT_EQ(read, (std::vector<std::string>{"US", "CA"}));
}

TEST(PlaceNames, WithoutIsoCodesSubdivisionsKeepTheirText)
{
    // Built without a source of subdivisions: the country is still translated, and the region
    // falls back to the record's own text.
    const PlaceNames names;
    const NamedLocation named =
        names.Name({.countryCode = "US", .country = "United States", .subdivision = "California"});
    EXPECT_EQ(named.country, "美国");
    EXPECT_EQ(named.region, "California");
}

} // namespace
