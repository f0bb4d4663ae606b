/*
 * Decodes a 4-byte little-endian city id followed by names split by '|', cutting each name in turn
 * off the front of the remaining text.
 */
#include "regionrecord.h"

#include "littleendian.h"

namespace service {

namespace {

std::string_view TakeName(std::string_view &text)
{
    const std::size_t bar = text.find('|');
    const std::string_view name = text.substr(0, bar);
    // After the last bar nothing remains, so names missing at the end come out empty.
    text = bar == std::string_view::npos ? std::string_view{} : text.substr(bar + 1);
    return name == "0" ? std::string_view{} : name;
}

} // namespace

RegionRecord ReadRegionRecord(std::string_view bytes)
{
    RegionRecord record;
    if (bytes.size() < 4)
        return record;
    record.cityId = ReadUint32Le(bytes.data());
    std::string_view names = bytes.substr(4);
    record.country = TakeName(names);
    record.area = TakeName(names);
    record.province = TakeName(names);
    record.city = TakeName(names);
    record.isp = TakeName(names);
    return record;
}

} // namespace service
