/*
 * Splits one record's bytes into a city id and up to five names, as views that copy nothing.
 */
#include "ip2regionrecord.h"

#include "littleendian.h"

#include <cstring>
#include <initializer_list>

namespace service {

Ip2regionRecord ReadIp2regionRecord(std::string_view bytes)
{
    Ip2regionRecord record;
    // Too short for the city id: the id stays 0 and the names empty.
    if (bytes.size() < 4)
        return record;
    record.cityId = ReadUint32Le(bytes.data());
    // One pass over the names: a lookup reads a record each time.
    const char *at = bytes.data() + 4;
    const char *const end = bytes.data() + bytes.size();
    for (std::string_view *name : {&record.country, &record.area, &record.province, &record.city, &record.isp}) {
        const auto *bar = static_cast<const char *>(std::memchr(at, '|', std::size_t(end - at)));
        const std::string_view text(at, std::size_t((bar ? bar : end) - at));
        *name = text == "0" ? std::string_view{} : text;
        // No bar means the last name was read: "A|0|B" gives country A, an empty area and province
        // B, and leaves city and isp empty.
        if (!bar)
            break;
        at = bar + 1;
    }
    return record;
}

} // namespace service
