// Answers from a country file and detail files at once, on sources that hold one record each.
#include "casetable.h"
#include "layeredsource.h"
#include "placenames.h"

#include <gtest/gtest.h>

#include <map>

using namespace service;

namespace {

using ::PrintTo;

// A source that holds the records it is given, each for one IPv4 address.
class StubSource : public LocationSource
{
public:
    explicit StubSource(std::map<std::uint32_t, SourceRecord> records, bool ipv6 = false)
        : m_records(std::move(records)), m_ipv6(ipv6)
    {
    }

    std::optional<SourceRecord> Find(const IpAddress &address) const override
    {
        if (address.family != IpAddress::Family::V4)
            return std::nullopt;
        const auto found = m_records.find(address.Ipv4());
        return found == m_records.end() ? std::nullopt : std::optional(found->second);
    }
    bool HoldsIpv4() const override { return true; }
    bool HoldsIpv6() const override { return m_ipv6; }
    std::string_view Format() const override { return "stub"; }
    std::size_t Ranges() const override { return m_records.size(); }
    std::optional<std::chrono::system_clock::time_point> BuiltAt() const override { return std::nullopt; }

private:
    std::map<std::uint32_t, SourceRecord> m_records;
    bool m_ipv6;
};

constexpr std::uint32_t Address = 0x01020304;

// A registry's record: a code alone.
SourceRecord Registry(std::string_view code) { return SourceRecord{.countryCode = code}; }

// ip2region's record of a Guangzhou block: Chinese names and no code.
const SourceRecord Guangzhou{.country = "中国",
                             .countryInChinese = true,
                             .subdivision = "广东省",
                             .subdivisionInChinese = true,
                             .city = "广州市",
                             .isp = "电信"};

// ip2region's records of Taiwan and Hong Kong, named as provinces of China.
const SourceRecord Taipei{.country = "中国",
                          .countryInChinese = true,
                          .subdivision = "台湾省",
                          .subdivisionInChinese = true,
                          .city = "台北市",
                          .isp = "中华电信"};
const SourceRecord HongKong{
    .country = "中国", .countryInChinese = true, .subdivision = "香港特别行政区", .subdivisionInChinese = true};

// A city file's record of a Sydney block, named in English with codes.
const SourceRecord Sydney{.countryCode = "AU",
                          .country = "Australia",
                          .subdivisionCode = "NSW",
                          .subdivision = "New South Wales",
                          .city = "Sydney",
                          .isp = "Example Cloud"};

std::shared_ptr<const LocationSource> Holding(std::optional<SourceRecord> record)
{
    std::map<std::uint32_t, SourceRecord> records;
    if (record)
        records.emplace(Address, *record);
    return std::make_shared<StubSource>(std::move(records));
}

// What the files, each holding one record or none for Address, answer layered, as the service
// layers them: by the codes that registries file the places under.
std::optional<SourceRecord> LayeredAnswer(const std::optional<SourceRecord> &country,
                                          const std::vector<std::optional<SourceRecord>> &details)
{
    // The country code that an answer names may be one of the names' own.
    static const PlaceNames names;
    std::vector<std::shared_ptr<const LocationSource>> detailSources;
    for (const auto &record : details)
        detailSources.push_back(Holding(record));
    const LayeredSource layered(Holding(country), detailSources,
                                [](const SourceRecord &record) { return names.RegistryCode(record); });
    return layered.Find(IpAddress::FromIpv4(Address));
}

struct LayerCase
{
    const char *name;
    std::optional<SourceRecord> country;
    std::vector<std::optional<SourceRecord>> details;
    std::optional<SourceRecord> answer;
};

class Layers : public testing::TestWithParam<LayerCase>
{
};

// The codes as registries file the places: the record's own, the one its Chinese name has, and
// TW, HK and MO for what Chinese data names provinces.
TEST_P(Layers, TakeTheCountryFromTheRegistryAndTheRestFromADetailFileThatAgrees)
{
    const std::optional<SourceRecord> found = LayeredAnswer(GetParam().country, GetParam().details);
    ASSERT_EQ(found.has_value(), GetParam().answer.has_value());
    if (!found)
        return;
    const SourceRecord &expected = *GetParam().answer;
    EXPECT_EQ(found->countryCode, expected.countryCode);
    EXPECT_EQ(found->country, expected.country);
    EXPECT_EQ(found->subdivision, expected.subdivision);
    EXPECT_EQ(found->city, expected.city);
    EXPECT_EQ(found->isp, expected.isp);
}

INSTANTIATE_TEST_SUITE_P(
    LayeredSource, Layers,
    testing::Values(
        // ip2region's 中国 is CN: it agrees, and keeps its Chinese names.
        LayerCase{"DetailAgrees", Registry("CN"), {Guangzhou}, Guangzhou},
        // A cloud block moved to Australia: the province, city and operator of China are not told.
        LayerCase{"DetailDisagrees", Registry("AU"), {Guangzhou}, Registry("AU")},
        LayerCase{"SecondDetailAgrees", Registry("AU"), {Guangzhou, Sydney}, Sydney},
        LayerCase{"FirstOfTwoThatAgree", Registry("CN"), {Guangzhou, Guangzhou}, Guangzhou},
        // Registries file them apart from the mainland; the detail file's words stay, as without layers.
        LayerCase{"TaiwanAsAProvinceIsTw", Registry("TW"), {Taipei}, Taipei},
        LayerCase{"HongKongAsAProvinceIsHk", Registry("HK"), {HongKong}, HongKong},
        LayerCase{"TaiwanIsNoMainlandBlock", Registry("CN"), {Taipei}, Registry("CN")},
        LayerCase{"DetailLacksTheAddress", Registry("AU"), {std::nullopt, Sydney}, Sydney},
        LayerCase{"NoDetailHasIt", Registry("AU"), {std::nullopt}, Registry("AU")},
        // Where the registry does not know, the detail file answers as it would alone.
        LayerCase{"RegistryLacksTheAddress", std::nullopt, {Guangzhou, Sydney}, Guangzhou},
        LayerCase{"RegistrySaysUnknown", Registry("XX"), {Guangzhou}, Guangzhou},
        LayerCase{"NeitherHasIt", std::nullopt, {std::nullopt}, std::nullopt}),
    CaseName<LayerCase>);

SourceRecord Keyed(SourceRecord record, std::uint64_t key)
{
    record.key = key;
    return record;
}

constexpr std::uint64_t Layer = std::uint64_t{1} << SourceKeyBits;

struct LayerKeyCase
{
    const char *name;
    std::optional<SourceRecord> country;
    std::vector<std::optional<SourceRecord>> details;
    std::optional<std::uint64_t> key;
};

class LayerKeys : public testing::TestWithParam<LayerKeyCase>
{
};

// Every file's records here have the key 7: the layer that gave the answer tells them apart.
TEST_P(LayerKeys, TellTheLayerThatGaveTheAnswerAboveItsRecordsKey)
{
    const std::optional<SourceRecord> found = LayeredAnswer(GetParam().country, GetParam().details);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->key, GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    LayeredSource, LayerKeys,
    testing::Values(
        LayerKeyCase{"DetailAgrees", Keyed(Registry("CN"), 7), {Keyed(Guangzhou, 7)}, Layer | 7},
        LayerKeyCase{
            "SecondDetailAgrees", Keyed(Registry("AU"), 7), {Keyed(Guangzhou, 7), Keyed(Sydney, 7)}, 2 * Layer | 7},
        // The country's record alone makes the answer: the country file's key, in a layer of its own.
        LayerKeyCase{"CountryAlone", Keyed(Registry("AU"), 7), {Keyed(Guangzhou, 7)}, 7},
        // The same record of the same file as where it agrees.
        LayerKeyCase{"RegistryLacksTheAddress", std::nullopt, {Keyed(Guangzhou, 7)}, Layer | 7},
        LayerKeyCase{"DetailKeepsNoKeys", Keyed(Registry("CN"), 7), {Guangzhou}, std::nullopt},
        LayerKeyCase{"CountryKeepsNoKeys", Registry("AU"), {Keyed(Guangzhou, 7)}, std::nullopt},
        // It would reach into the layer above.
        LayerKeyCase{"KeyPastAFilesRecords", Keyed(Registry("CN"), 7), {Keyed(Guangzhou, Layer)}, std::nullopt}),
    CaseName<LayerKeyCase>);

TEST(LayeredSource, HoldsIpv6WhereAnyFileDoesAndTellsTheFirstDetailFilesFacts)
{
    const auto none = [](const SourceRecord &) { return std::string_view(); };
    const auto ipv4 = std::make_shared<StubSource>(std::map<std::uint32_t, SourceRecord>{{1, {}}, {2, {}}});
    const auto ipv6 = std::make_shared<StubSource>(std::map<std::uint32_t, SourceRecord>{}, true);
    EXPECT_FALSE(LayeredSource(ipv4, {ipv4}, none).HoldsIpv6());
    EXPECT_TRUE(LayeredSource(ipv6, {ipv4}, none).HoldsIpv6());
    EXPECT_TRUE(LayeredSource(ipv4, {ipv4, ipv6}, none).HoldsIpv6());
    const LayeredSource layered(ipv6, {ipv4, ipv6}, none);
    EXPECT_EQ(layered.Ranges(), 2u);
    EXPECT_EQ(layered.Format(), "stub");
    EXPECT_THROW(LayeredSource(ipv4, {}, none), std::invalid_argument);
    EXPECT_THROW(LayeredSource(nullptr, {ipv4}, none), std::invalid_argument);
}

} // namespace
