#pragma once

#include "locationsource.h"

#include <memory>

namespace service {

// The answers of two files at once, one for each address family, as ip2region publishes its xdb data
// (ip2region_v4.xdb, ip2region_v6.xdb): IPv4 addresses are looked up in the first, IPv6 ones in the
// second alone. The key of a record of the second has the bit above a file's keys set.
class FamilyPairSource final : public LocationSource
{
public:
    FamilyPairSource(std::shared_ptr<const LocationSource> ipv4, std::shared_ptr<const LocationSource> ipv6);

    std::optional<SourceRecord> Find(const IpAddress &address) const override;
    std::optional<std::uint64_t> KeyOf(const IpAddress &address) const override;
    bool HoldsIpv4() const override { return m_ipv4->HoldsIpv4(); }
    bool HoldsIpv6() const override { return m_ipv6->HoldsIpv6(); }
    // The IPv4 file's, which names the pair in what operators are told.
    std::string_view Format() const override { return m_ipv4->Format(); }
    std::size_t Ranges() const override { return m_ipv4->Ranges(); }
    std::optional<std::chrono::system_clock::time_point> BuiltAt() const override { return m_ipv4->BuiltAt(); }

private:
    std::shared_ptr<const LocationSource> m_ipv4;
    std::shared_ptr<const LocationSource> m_ipv6;
};

} // namespace service
