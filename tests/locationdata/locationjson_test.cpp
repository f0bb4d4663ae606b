/*
 * Pins the exact bytes of the JSON answers: member order, ids, escaping, and the replies for an
 * absent record and an invalid address. Most cases compare whole strings, so a moved or renamed
 * member fails them; the byte sweep instead searches the answer for strings that RapidJSON's
 * writer made from the same names.
 */
#include "locationjson.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

using namespace service;

namespace {

TEST(LocationJson, MembersInTheProgramsOrderAndIdsTheDataCannotGiveAreMinusOne)
{
    const NamedLocation japan{"日本", "JP", "", "东京都", "东京", "KDDI", 0};
    // An id without a city name is not told: 166 is given here, yet city_id is "-1". The other
    // record has a city but id 0, which gives "-1" too.
    const NamedLocation noCity{.country = "美国", .countryCode = "US", .cityId = 166};
    EXPECT_EQ(LocationJson(noCity, "8.8.8.8"),
              R"({"code":0,"data":{"country":"美国","country_id":"US","area":"","area_id":"-1","region":"",)"
              R"("region_id":"-1","city":"","city_id":"-1","county":"","county_id":"-1","isp":"",)"
              R"("isp_id":"-1","ip":"8.8.8.8"}})");
    EXPECT_EQ(LocationJson(japan, "1.0.16.1"),
              R"({"code":0,"data":{"country":"日本","country_id":"JP","area":"","area_id":"-1","region":"东京都",)"
              R"("region_id":"-1","city":"东京","city_id":"-1","county":"","county_id":"-1","isp":"KDDI",)"
              R"("isp_id":"-1","ip":"1.0.16.1"}})");
}

TEST(LocationJson, NamesAreEscapedAsJsonStrings)
{
    const NamedLocation location{"a\"b", "XX", "", "c\\d", "e\nf", "g\x01h", 7};
    EXPECT_EQ(LocationJson(location, "1.2.3.4"),
              R"({"code":0,"data":{"country":"a\"b","country_id":"XX","area":"","area_id":"-1","region":"c\\d",)"
              R"("region_id":"-1","city":"e\nf","city_id":"7","county":"","county_id":"-1","isp":"g\u0001h",)"
              R"("isp_id":"-1","ip":"1.2.3.4"}})");
}

std::string RapidJsonString(std::string_view text)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // The length is passed because the text may hold a zero byte, which would otherwise end it
    // early. The result includes the surrounding quotes.
    writer.String(text.data(), rapidjson::SizeType(text.size()));
    return {buffer.GetString(), buffer.GetSize()};
}

// Every byte a name may hold, alone and between plain text, is written as RapidJSON's writer writes it.
TEST(LocationJson, EachByteIsEscapedAsRapidJsonWritesIt)
{
    for (int byte = 0; byte < 256; ++byte) {
        const std::string name{'a', char(byte), 'b'};
        // Cut from a view, not from the string, whose own substr would return a temporary and
        // leave this view dangling.
        const std::string_view alone = std::string_view(name).substr(1, 1);
        const std::string json = LocationJson(NamedLocation{.city = name, .isp = alone}, "1.2.3.4");
        // The quotes and the comma after them make the whole value match, not just its beginning.
        EXPECT_NE(json.find(R"("city":)" + RapidJsonString(name) + ","), std::string::npos)
            << "byte " << byte << ": " << json;
        EXPECT_NE(json.find(R"("isp":)" + RapidJsonString(alone) + ","), std::string::npos)
            << "byte " << byte << ": " << json;
    }
}

TEST(LocationJson, AddressTheDataLacksHasEmptyNames)
{
    // A missing record is still code 0, with XX as its country_id; code 1 is for an invalid
    // address.
    EXPECT_EQ(LocationJson(std::nullopt, "1.2.3.4"),
              R"({"code":0,"data":{"country":"","country_id":"XX","area":"","area_id":"-1","region":"",)"
              R"("region_id":"-1","city":"","city_id":"-1","county":"","county_id":"-1","isp":"",)"
              R"("isp_id":"-1","ip":"1.2.3.4"}})");
}

TEST(LocationJson, InvalidAddress) { EXPECT_EQ(InvalidAddressJson(), R"({"code":1,"data":"invalid ip"})"); }

} // namespace
