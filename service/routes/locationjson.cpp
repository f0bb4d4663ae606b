/*
 * Builds the service's JSON answers as text: the location answer, with its names in a nested
 * "data" object, and the short answers whose "data" is a plain message. Both kinds go through one
 * small writer class that owns its buffer, so each call starts afresh and shares no state. Code 0
 * goes with a location, 1 with an address that cannot be used and 4 with a client over its rate.
 */
#include "locationjson.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace service {

namespace {

// An id the data cannot give.
constexpr std::string_view NoId = "-1";

class JsonObjectWriter
{
public:
    JsonObjectWriter() : m_writer(m_buffer) {}

    rapidjson::Writer<rapidjson::StringBuffer> &Writer() { return m_writer; }

    // Lengths are passed along because a string_view need not end in a null byte.
    void Member(std::string_view name, std::string_view value)
    {
        m_writer.Key(name.data(), rapidjson::SizeType(name.size()));
        m_writer.String(value.data(), rapidjson::SizeType(value.size()));
    }

    std::string Text() const { return {m_buffer.GetString(), m_buffer.GetSize()}; }

private:
    rapidjson::StringBuffer m_buffer;
    // Declared after m_buffer, which it writes into: members are initialised in the order of
    // declaration.
    rapidjson::Writer<rapidjson::StringBuffer> m_writer;
};

} // namespace

std::string LocationJson(const std::optional<NamedLocation> &location, std::string_view address)
{
    // Without a record the country code is "XX".
    const NamedLocation names = location.value_or(NamedLocation{.countryCode = "XX"});
    // The data gives records without a city an id too, of the country it seems: that is no city's id.
    const std::string cityId =
        names.cityId != 0 && !names.city.empty() ? std::to_string(names.cityId) : std::string(NoId);

    JsonObjectWriter json;
    json.Writer().StartObject();
    json.Writer().Key("code");
    json.Writer().Int(0);
    json.Writer().Key("data");
    json.Writer().StartObject();
    // Read by position, so a member without data is written as "" or "-1" and not left out:
    // dropping one would shift those after it.
    json.Member("country", names.country);
    json.Member("country_id", names.countryCode);
    json.Member("area", names.area);
    json.Member("area_id", NoId);
    json.Member("region", names.region);
    json.Member("region_id", NoId);
    json.Member("city", names.city);
    json.Member("city_id", cityId);
    json.Member("county", "");
    json.Member("county_id", NoId);
    json.Member("isp", names.isp);
    json.Member("isp_id", NoId);
    json.Member("ip", address);
    json.Writer().EndObject();
    json.Writer().EndObject();
    return json.Text();
}

namespace {

// {"code":N,"data":"TEXT"}: the answers that carry no location.
std::string CodeJson(int code, std::string_view text)
{
    JsonObjectWriter json;
    json.Writer().StartObject();
    json.Writer().Key("code");
    json.Writer().Int(code);
    json.Member("data", text);
    json.Writer().EndObject();
    return json.Text();
}

} // namespace

std::string InvalidAddressJson() { return CodeJson(1, "invalid ip"); }

std::string OverRateLimitJson() { return CodeJson(4, "over max qps"); }

} // namespace service
