#pragma once

#include "locationsource.h"

#include <maxminddb.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A MaxMind DB file as libmaxminddb itself looks IPv4 addresses up in it, walking its search tree
// each time: what a source's answers are held against.
class MmdbReference
{
public:
    // Throws when libmaxminddb cannot open the file.
    explicit MmdbReference(const std::filesystem::path &file);
    ~MmdbReference();
    MmdbReference(const MmdbReference &) = delete;
    MmdbReference &operator=(const MmdbReference &) = delete;

    // The first and the last address of every IPv4 network that the search tree ends in, in address
    // order: every address next to one whose answer may differ.
    std::vector<std::uint32_t> Ipv4Edges() const;

    // Where source answers an address otherwise than libmaxminddb does: a record where it finds none,
    // none where it finds one, or field other than the string at path in the record it finds. One
    // line "ADDRESS: what" each.
    std::vector<std::string> Disagreements(const service::LocationSource &source,
                                           const std::vector<std::uint32_t> &addresses,
                                           std::initializer_list<const char *> path,
                                           std::string_view service::SourceRecord::*field) const;

private:
    MMDB_lookup_result_s Lookup(std::uint32_t address) const;

    MMDB_s m_mmdb{};
};
