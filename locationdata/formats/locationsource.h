#pragma once

#include "ipaddress.h"
#include "sourcerecord.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace service {

// A loaded data file of any format that the service reads. Loading checks every offset the lookups
// follow, so that a lookup never reads outside the data, whatever the file held.
class LocationSource
{
public:
    virtual ~LocationSource() = default;

    // The record that holds address; nothing when none does, or when the data holds no address of
    // its family.
    virtual std::optional<SourceRecord> Find(const IpAddress &address) const = 0;
    // The key of the record that Find gives, found without reading the record where the format allows:
    // what a caller keeps by key is found again at the cost of the search alone.
    virtual std::optional<std::uint64_t> KeyOf(const IpAddress &address) const
    {
        const std::optional<SourceRecord> record = Find(address);
        return record ? record->key : std::nullopt;
    }

    // Which address families the data holds.
    virtual bool HoldsIpv4() const = 0;
    virtual bool HoldsIpv6() const = 0;

    // "ip2region", "mmdb", "ipdb" or "xdb".
    virtual std::string_view Format() const = 0;
    // The address ranges that lead to a record.
    virtual std::size_t Ranges() const = 0;
    // When the data was built, by its own metadata; nothing where the format keeps no date.
    virtual std::optional<std::chrono::system_clock::time_point> BuiltAt() const = 0;
};

} // namespace service
