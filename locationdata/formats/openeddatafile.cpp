/*
 * Opens a data file, checks its kind and size on the open descriptor, and gives access to its
 * bytes. Open must succeed before anything can be read, since it alone makes an OpenedDataFile.
 * FileBytes::Of then either copies the content into a string or maps it, and its destructor
 * releases a mapping. Failures are phrases without the file's name, which OpenThenLoad puts in
 * front.
 */
#include "openeddatafile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <new>

namespace service {

using quellory::Failure;
using quellory::Result;

Result<void> CheckDataFile(bool regularFile, std::uintmax_t size, std::size_t maxBytes)
{
    if (!regularFile)
        return Failure{"is not a regular file"};
    // A file of exactly maxBytes passes.
    if (size > maxBytes)
        return Failure{"holds " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
                       " that --max-data-bytes allows"};
    return {};
}

Result<OpenedDataFile> OpenedDataFile::Open(const std::filesystem::path &file, std::size_t maxBytes)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    FileDescriptor descriptor(open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (descriptor.Get() < 0)
        return Failure{SystemFailure("cannot be opened")};
    struct stat status
    {
    };
    // Asks the descriptor, not the path, so a file renamed into place after the open cannot be
    // checked instead of the opened one.
    if (fstat(descriptor.Get(), &status) != 0)
        return Failure{SystemFailure("cannot be examined")};
    const auto size = std::uintmax_t(status.st_size);
    if (Result<void> checked = CheckDataFile(S_ISREG(status.st_mode), size, maxBytes); !checked)
        return std::move(checked).TakeFailure();
    return OpenedDataFile(std::move(descriptor), size, maxBytes);
}

bool OpenedDataFile::ReadAt(std::uintmax_t offset, char *into, std::size_t length) const
{
    return ReadFully(m_descriptor.Get(), into, length, off_t(offset));
}

Result<std::string> OpenedDataFile::ReadAll() const
{
    // The size is the one seen at the open: bytes appended since are left out, and a shorter file
    // is a failure.
    const auto size = static_cast<std::size_t>(m_size);
    std::string bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc &) {
        return Failure{"does not fit into memory (" + std::to_string(size) + " bytes)"};
    }
    const ssize_t read = ReadUpTo(m_descriptor.Get(), bytes.data(), size, 0);
    if (read < 0)
        return Failure{SystemFailure("cannot be read")};
    if (std::size_t(read) < size)
        return Failure{"shrank while it was read"};
    return bytes;
}

Result<FileBytes> FileBytes::Of(const OpenedDataFile &file, Kept kept)
{
    // An empty file cannot be mapped, and holds nothing to look up.
    if (kept == Kept::Read || file.Size() == 0) {
        Result<std::string> read = file.ReadAll();
        if (!read)
            return std::move(read).TakeFailure();
        return FileBytes(std::move(read).Value());
    }
    const auto size = static_cast<std::size_t>(file.Size());
    // The mapping stays valid after the descriptor is closed, so the result may outlive file.
    void *const mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.Descriptor(), 0);
    if (mapped == MAP_FAILED)
        return Failure{SystemFailure("cannot be mapped")};
    return FileBytes(static_cast<const char *>(mapped), size);
}

// Emptying other's pointer leaves one owner, so the pages are unmapped once. Take View again after
// a move: a short string's bytes may lie inside the object itself.
FileBytes::FileBytes(FileBytes &&other) noexcept
    : m_read(std::move(other.m_read)), m_mapped(std::exchange(other.m_mapped, nullptr)),
      m_mappedSize(std::exchange(other.m_mappedSize, 0))
{
}

FileBytes::~FileBytes()
{
    if (m_mapped != nullptr)
        munmap(const_cast<char *>(m_mapped), m_mappedSize);
}

} // namespace service
