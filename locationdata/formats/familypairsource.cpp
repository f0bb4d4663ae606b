#include "familypairsource.h"

#include <stdexcept>

namespace service {

namespace {

constexpr unsigned FileKeyBits = SourceKeyBits - 1;

} // namespace

FamilyPairSource::FamilyPairSource(std::shared_ptr<const LocationSource> ipv4,
                                   std::shared_ptr<const LocationSource> ipv6)
    : m_ipv4(std::move(ipv4)), m_ipv6(std::move(ipv6))
{
    if (!m_ipv4 || !m_ipv6)
        throw std::invalid_argument("a pair of files needs both");
}

std::optional<SourceRecord> FamilyPairSource::Find(const IpAddress &address) const
{
    if (address.family == IpAddress::Family::V4)
        return m_ipv4->Find(address);
    std::optional<SourceRecord> record = m_ipv6->Find(address);
    if (record && record->key)
        record->key = *record->key >> FileKeyBits == 0 ? std::optional(std::uint64_t{1} << FileKeyBits | *record->key)
                                                       : std::nullopt;
    return record;
}

} // namespace service
