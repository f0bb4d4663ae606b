#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// One index block of a region database that a test writes, with its record.
struct DatabaseBlock
{
    std::uint32_t first;
    std::uint32_t last;
    std::string names; // "country|area|province|city|isp"
    std::uint32_t cityId = 0;
};

// Where the header and the index of a written file begin, so that a test can break them.
constexpr std::size_t FirstBlockField = 0;
constexpr std::size_t LastBlockField = 4;
constexpr std::size_t DataPointerInBlock = 8;

// What a file of no format the service reads is refused with, after "FILE: ".
inline const std::string NoKnownFormat = "not a data file of a known format (MaxMind DB, ipdb, xdb, ip2region)";

// The bytes of a database file in the layout of ip2region's: the 8-byte header, the records,
// then the 12-byte index blocks.
std::string DatabaseBytes(const std::vector<DatabaseBlock> &blocks);

// Offset of the index block at index in bytes made by DatabaseBytes.
std::size_t BlockOffset(std::string_view bytes, std::size_t index);

void PutUint32Le(std::string &bytes, std::size_t offset, std::uint32_t value);

// All the bytes of a file; empty when it cannot be read.
std::string FileBytes(const std::filesystem::path &file);

// A folder of its own under the temporary directory, removed with all it holds.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::filesystem::path &Path() const { return m_path; }

    // Writes bytes to the file name in the folder, replacing it in one step, and gives its path.
    std::filesystem::path Write(const std::string &name, std::string_view bytes) const;

private:
    std::filesystem::path m_path;
};
