#pragma once

#include <string>
#include <string_view>

// What the tests' geolocation service answers: "data" with all 13 items, in ASCII only, so that
// each byte of the answer is one character of its text.
inline constexpr std::string_view LocationServiceJson =
    R"({"code":0,"data":{"country":"Examplia","country_id":"EX","area":"East","area_id":"3",)"
    R"("region":"North","region_id":"5","city":"Riverton","city_id":"7","county":"","county_id":"-1",)"
    R"("isp":"NetCo","isp_id":"11","ip":"192.0.2.7"}})";

// The display text of that answer.
inline constexpr std::u16string_view LocationServiceText =
    u"Examplia\r\nEast\r\nNorth\r\nRiverton\r\nNetCo\r\n192.0.2.7";

// A 200 answer of plain text (ISO-8859-1, each byte one character) framed by its length;
// fields are header lines put before the length.
inline std::string LengthFramedAnswer(std::string_view body, const std::string &fields = "")
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + fields +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}
