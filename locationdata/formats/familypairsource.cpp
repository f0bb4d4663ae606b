/*
 * Sends each lookup to one of two sources by address family, and keeps the keys of their records
 * apart by setting one extra bit in those of the IPv6 source.
 */
#include "familypairsource.h"

#include <stdexcept>

namespace service {

namespace {

constexpr unsigned FileKeyBits = SourceKeyBits - 1;

// The IPv6 file's key, with the bit above a file's keys set; nothing for a key that already has it.
std::optional<std::uint64_t> Ipv6Key(std::optional<std::uint64_t> key)
{
    // A key that already uses the marker bit or a higher one is dropped, as marking it could make
    // two keys equal.
    if (!key || *key >> FileKeyBits != 0)
        return std::nullopt;
    // Key 5 becomes 2^FileKeyBits + 5.
    return std::uint64_t{1} << FileKeyBits | *key;
}

} // namespace

FamilyPairSource::FamilyPairSource(std::shared_ptr<const LocationSource> ipv4,
                                   std::shared_ptr<const LocationSource> ipv6)
    : m_ipv4(std::move(ipv4)), m_ipv6(std::move(ipv6))
{
    // The other methods use both pointers without a check.
    if (!m_ipv4 || !m_ipv6)
        throw std::invalid_argument("a pair of files needs both");
}

std::optional<SourceRecord> FamilyPairSource::Find(const IpAddress &address) const
{
    if (address.family == IpAddress::Family::V4)
        return m_ipv4->Find(address);
    std::optional<SourceRecord> record = m_ipv6->Find(address);
    // Marked just as KeyOf does it, so that both give one key for an address; a record whose key
    // is dropped is still returned.
    if (record)
        record->key = Ipv6Key(record->key);
    return record;
}

std::optional<std::uint64_t> FamilyPairSource::KeyOf(const IpAddress &address) const
{
    if (address.family == IpAddress::Family::V4)
        return m_ipv4->KeyOf(address);
    return Ipv6Key(m_ipv6->KeyOf(address));
}

} // namespace service
