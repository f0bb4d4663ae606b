#pragma once

#include "filedescriptor.h"
#include "result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace service {

// The most a data file may hold unless --max-data-bytes says otherwise: room for the commercial City
// files of MaxMind DB and ipdb, which run to a hundred megabytes and more.
inline constexpr std::size_t DefaultMaxDataBytes = std::size_t{256} << 20;

// A data file opened once and checked: a regular file of no more than maxBytes. Whoever looks at it
// or loads it reads through this one descriptor, so that what was looked at is what is loaded,
// whatever takes the file's name meanwhile.
class OpenedDataFile
{
public:
    // Opens file without waiting on it (a directory, FIFO or device is refused, not waited on) and
    // checks its size before any byte is read; or one phrase that says why it cannot be used.
    static quellory::Result<OpenedDataFile> Open(const std::filesystem::path &file, std::size_t maxBytes);

    int Descriptor() const { return m_descriptor.Get(); }
    std::uintmax_t Size() const { return m_size; }
    std::size_t MaxBytes() const { return m_maxBytes; }

    // Reads length bytes at offset whole; false when the file ends first or cannot be read.
    bool ReadAt(std::uintmax_t offset, char *into, std::size_t length) const;
    // The file's Size() bytes, or one phrase that says why they cannot be had.
    quellory::Result<std::string> ReadAll() const;

private:
    OpenedDataFile(FileDescriptor descriptor, std::uintmax_t size, std::size_t maxBytes)
        : m_descriptor(std::move(descriptor)), m_size(size), m_maxBytes(maxBytes)
    {
    }

    FileDescriptor m_descriptor;
    std::uintmax_t m_size = 0;
    std::size_t m_maxBytes = 0;
};

// A data file's bytes in memory: read whole, so that lookups go on whatever happens to the file, or
// mapped as they lie, for a lookup or two that read a few pages of them and must not wait for the rest.
class FileBytes
{
public:
    enum class Kept { Read, Mapped };

    // file's bytes, kept as asked; or one phrase that says why they cannot be had.
    static quellory::Result<FileBytes> Of(const OpenedDataFile &file, Kept kept);

    FileBytes(FileBytes &&other) noexcept;
    FileBytes &operator=(FileBytes &&other) = delete;
    ~FileBytes();

    std::string_view View() const { return m_mapped != nullptr ? std::string_view(m_mapped, m_mappedSize) : m_read; }

private:
    explicit FileBytes(std::string read) : m_read(std::move(read)) {}
    FileBytes(const char *mapped, std::size_t size) : m_mapped(mapped), m_mappedSize(size) {}

    std::string m_read;
    const char *m_mapped = nullptr;
    std::size_t m_mappedSize = 0;
};

// Refuses, in one phrase, a file that is not a regular one or that holds more than maxBytes.
quellory::Result<void> CheckDataFile(bool regularFile, std::uintmax_t size, std::size_t maxBytes);

// One line "FILE: why".
inline quellory::Failure FileFailure(const std::filesystem::path &file, const std::string &why)
{
    return quellory::Failure{file.string() + ": " + why};
}

// Opens and checks file, then gives what load(const OpenedDataFile &) makes of it: a value, or one
// line "FILE: what is wrong", whether the open or the load failed.
template <typename Load>
auto OpenThenLoad(const std::filesystem::path &file, std::size_t maxBytes, Load load)
    -> std::invoke_result_t<Load, const OpenedDataFile &>
{
    quellory::Result<OpenedDataFile> opened = OpenedDataFile::Open(file, maxBytes);
    if (!opened)
        return FileFailure(file, opened.Why());
    auto loaded = std::invoke(load, std::as_const(*opened));
    if (!loaded)
        return FileFailure(file, loaded.Why());
    return loaded;
}

} // namespace service
