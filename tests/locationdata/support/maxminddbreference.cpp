/*
 * Asks libmaxminddb for the record of an IPv4 address and compares it with a LocationSource's
 * answer. Ipv4Edges steps through the address space one network at a time by the netmask of each
 * lookup, and its result can serve as the addresses for Disagreements. Both go through Lookup,
 * which turns library errors into exceptions, while an address without a record is an ordinary
 * result.
 */
#include "maxminddbreference.h"

#include "ipaddress.h"

#include <arpa/inet.h>

#include <stdexcept>

MmdbReference::MmdbReference(const std::filesystem::path &file)
{
    // When this throws, the destructor does not run, so MMDB_close is not called on a handle that
    // failed to open.
    if (const int status = MMDB_open(file.c_str(), MMDB_MODE_MMAP, &m_mmdb); status != MMDB_SUCCESS)
        throw std::runtime_error(file.string() + ": " + MMDB_strerror(status));
}

MmdbReference::~MmdbReference() { MMDB_close(&m_mmdb); }

MMDB_lookup_result_s MmdbReference::Lookup(std::uint32_t address) const
{
    sockaddr_in ipv4{};
    ipv4.sin_family = AF_INET;
    ipv4.sin_addr.s_addr = htonl(address);
    int error = MMDB_SUCCESS;
    const MMDB_lookup_result_s result =
        MMDB_lookup_sockaddr(&m_mmdb, reinterpret_cast<const sockaddr *>(&ipv4), &error);
    if (error != MMDB_SUCCESS)
        throw std::runtime_error(service::FormatIpAddress(service::IpAddress::FromIpv4(address)) + ": " +
                                 MMDB_strerror(error));
    return result;
}

std::vector<std::uint32_t> MmdbReference::Ipv4Edges() const
{
    // An IPv6 tree's netmask counts the 96 bits above IPv4 too; one that ends above them holds all of IPv4.
    const unsigned above = m_mmdb.metadata.ip_version == 6 ? 96 : 0;
    std::vector<std::uint32_t> edges;
    // 64 bits let first pass 0xffffffff and end the loop; 32 bits would wrap to 0 and go round
    // again.
    for (std::uint64_t first = 0; first <= 0xffffffff;) {
        const unsigned netmask = Lookup(std::uint32_t(first)).netmask;
        const unsigned bits = netmask > above ? netmask - above : 0;
        const std::uint64_t last = first + (std::uint64_t{1} << (32 - bits)) - 1;
        edges.push_back(std::uint32_t(first));
        if (last != first)
            edges.push_back(std::uint32_t(last));
        first = last + 1;
    }
    return edges;
}

std::vector<std::string> MmdbReference::Disagreements(const service::LocationSource &source,
                                                      const std::vector<std::uint32_t> &addresses,
                                                      std::initializer_list<const char *> path,
                                                      std::string_view service::SourceRecord::*field) const
{
    std::vector<const char *> keys(path);
    // MMDB_aget_value reads keys until a null pointer.
    keys.push_back(nullptr);
    std::vector<std::string> disagreements;
    for (const std::uint32_t address : addresses) {
        const service::IpAddress ip = service::IpAddress::FromIpv4(address);
        MMDB_lookup_result_s expected = Lookup(address);
        const std::optional<service::SourceRecord> found = source.Find(ip);
        std::string wrong;
        if (expected.found_entry != found.has_value()) {
            wrong = found ? "a record where libmaxminddb finds none" : "no record where libmaxminddb finds one";
        } else if (found) {
            MMDB_entry_data_s data;
            // Stays empty when the path is missing or leads to no string, so the source's field
            // must then be empty too.
            std::string_view text;
            if (MMDB_aget_value(&expected.entry, &data, keys.data()) == MMDB_SUCCESS && data.has_data &&
                data.type == MMDB_DATA_TYPE_UTF8_STRING)
                text = {data.utf8_string, data.data_size};
            if ((*found).*field != text)
                wrong.append("\"").append((*found).*field).append("\" where libmaxminddb has \"").append(text) += '"';
        }
        if (!wrong.empty())
            disagreements.push_back(service::FormatIpAddress(ip) + ": " + wrong);
    }
    return disagreements;
}
