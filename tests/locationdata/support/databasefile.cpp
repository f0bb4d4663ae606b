/*
 * Builds ip2region-style databases in memory and puts them on disk for tests. DatabaseBytes lays
 * out header, records and index in that order, and fills the header last because the index
 * position is known only once the records are written. BlockOffset reads that header back, so it
 * needs the first-block field intact. ScratchFolder holds the written files for as long as the
 * object lives.
 */
#include "databasefile.h"

#include "littleendian.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::string DatabaseBytes(const std::vector<DatabaseBlock> &blocks)
{
    std::string bytes(8, '\0');
    std::vector<std::uint32_t> pointers;
    for (const DatabaseBlock &block : blocks) {
        const std::size_t offset = bytes.size();
        bytes.append(4, '\0');
        PutUint32Le(bytes, offset, block.cityId);
        bytes += block.names;
        // The top byte is the record's length, its 4-byte city id included, and the low 24 bits
        // are its offset: a first record with 20 bytes of names gives 24 << 24 | 8, or 0x18000008.
        pointers.push_back(std::uint32_t((bytes.size() - offset) << 24 | offset));
    }
    const std::size_t firstBlock = bytes.size();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::size_t offset = bytes.size();
        bytes.append(12, '\0');
        PutUint32Le(bytes, offset, blocks[i].first);
        PutUint32Le(bytes, offset + 4, blocks[i].last);
        PutUint32Le(bytes, offset + DataPointerInBlock, pointers[i]);
    }
    PutUint32Le(bytes, FirstBlockField, std::uint32_t(firstBlock));
    PutUint32Le(bytes, LastBlockField, std::uint32_t(bytes.size() - 12));
    return bytes;
}

std::size_t BlockOffset(std::string_view bytes, std::size_t index)
{
    return service::ReadUint32Le(bytes.data() + FirstBlockField) + index * 12;
}

void PutUint32Le(std::string &bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(value >> (8 * i) & 0xff);
}

std::string FileBytes(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quellory-service-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a folder under the temporary directory");
    m_path = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path ScratchFolder::Write(const std::string &name, std::string_view bytes) const
{
    const std::filesystem::path file = m_path / name;
    const std::filesystem::path part = m_path / (name + ".part");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the rename.
    std::ofstream(part, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    std::filesystem::rename(part, file);
    return file;
}
