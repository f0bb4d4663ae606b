/*
 * Reads a gettext catalog in place: the magic number settles the byte order, the header locates
 * two parallel tables of (length, offset) pairs, and the pairs at the same index make one
 * translation. A single entry out of range fails the whole read, so no partial map is returned.
 */
#include "messagecatalog.h"

#include <cstdint>
#include <optional>

namespace service {

namespace {

constexpr std::uint32_t Magic = 0x950412de;
constexpr std::size_t HeaderSize = 20;

// Reads 32-bit words in the byte order the catalog's magic number shows.
class CatalogWords
{
public:
    explicit CatalogWords(std::string_view bytes) : m_bytes(bytes) {}

    std::optional<std::uint32_t> At(std::size_t offset) const
    {
        // Subtracting after the first test keeps the check from overflowing, as offset + 4 could.
        // With 22 bytes, offset 20 leaves 2 and gives nothing.
        if (offset > m_bytes.size() || m_bytes.size() - offset < 4)
            return std::nullopt;
        std::uint32_t word = 0;
        for (int index = 0; index < 4; ++index) {
            const std::uint32_t byte = static_cast<unsigned char>(m_bytes[offset + index]);
            // Shifting bytes into place makes the result independent of the host's own byte order
            // and of alignment.
            word |= m_bigEndian ? byte << (24 - 8 * index) : byte << (8 * index);
        }
        return word;
    }

    void SetBigEndian(bool bigEndian) { m_bigEndian = bigEndian; }

    // The string that a (length, offset) pair at entry describes.
    std::optional<std::string_view> String(std::size_t entry) const
    {
        const std::optional<std::uint32_t> length = At(entry);
        const std::optional<std::uint32_t> offset = At(entry + 4);
        if (!length || !offset || *offset > m_bytes.size() || m_bytes.size() - *offset < *length)
            return std::nullopt;
        return m_bytes.substr(*offset, *length);
    }

private:
    std::string_view m_bytes;
    bool m_bigEndian = false;
};

} // namespace

quellory::Result<std::map<std::string_view, std::string_view>> ReadMessageCatalog(std::string_view bytes)
{
    using quellory::Failure;
    CatalogWords words(bytes);
    const std::optional<std::uint32_t> magic = words.At(0);
    // The last header word read below is at 16 and ends at 20, so past this check the three
    // dereferences have a value.
    if (!magic || bytes.size() < HeaderSize)
        return Failure{"too short for a message catalog"};
    if (*magic != Magic) {
        words.SetBigEndian(true);
        // The same four bytes are read again in the other order, which then stays set for all
        // later words.
        if (words.At(0) != Magic)
            return Failure{"not a message catalog"};
    }
    const std::uint32_t count = *words.At(8);
    const std::uint32_t originals = *words.At(12);
    const std::uint32_t translations = *words.At(16);
    std::map<std::string_view, std::string_view> catalog;
    for (std::uint32_t index = 0; index < count; ++index) {
        // The index is widened before it is multiplied, so a large count does not wrap at 32 bits
        // where size_t is wider; a count beyond the data ends at the first entry that falls
        // outside.
        const std::optional<std::string_view> original = words.String(originals + std::size_t{index} * 8);
        const std::optional<std::string_view> translation = words.String(translations + std::size_t{index} * 8);
        if (!original || !translation)
            return Failure{"entry " + std::to_string(index) + " lies outside the catalog"};
        // A context comes before \x04 in the original; plural forms are separated by \0.
        const bool plain = original->find_first_of(std::string_view("\x04\0", 2)) == std::string_view::npos &&
                           translation->find('\0') == std::string_view::npos;
        // The catalog's header is the entry with an empty original; an empty translation means the
        // text is untranslated, so it is left out too.
        if (plain && !original->empty() && !translation->empty())
            catalog.emplace(*original, *translation);
    }
    return catalog;
}

} // namespace service
