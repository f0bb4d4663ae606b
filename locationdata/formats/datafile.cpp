/*
 * Opens a data file once, examines it through the open descriptor and reads it through that same
 * descriptor, so that a path replaced in between cannot swap in a file that was not checked.
 * Whatever goes wrong comes back as a phrase in the variant's second alternative.
 */
#include "datafile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <new>

namespace service {

std::optional<std::string> DataFileRefusal(bool regularFile, std::uintmax_t size, std::size_t maxBytes)
{
    // Asked before the size, since st_size tells the length of the content only for a regular
    // file.
    if (!regularFile)
        return "is not a regular file";
    // The limit itself is allowed: with maxBytes 16, a file of 16 bytes passes and one of 17 is
    // refused.
    if (size > maxBytes)
        return "holds " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
               " that --max-data-bytes allows";
    return std::nullopt;
}

std::variant<OpenedDataFile, std::string> OpenedDataFile::Open(const std::filesystem::path &file, std::size_t maxBytes)
{
    using Outcome = std::variant<OpenedDataFile, std::string>;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    FileDescriptor descriptor(open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (descriptor.Get() < 0)
        return Outcome(std::in_place_index<1>, SystemFailure("cannot be opened"));
    struct stat status
    {
    };
    if (fstat(descriptor.Get(), &status) != 0)
        return Outcome(std::in_place_index<1>, SystemFailure("cannot be examined"));
    const auto size = std::uintmax_t(status.st_size);
    if (auto refusal = DataFileRefusal(S_ISREG(status.st_mode), size, maxBytes))
        return Outcome(std::in_place_index<1>, std::move(*refusal));
    // The size is settled here: ReadAll asks for this many bytes, so what is appended later is
    // left out.
    return Outcome(std::in_place_index<0>, OpenedDataFile(std::move(descriptor), size, maxBytes));
}

bool OpenedDataFile::ReadAt(std::uintmax_t offset, char *into, std::size_t length) const
{
    return ReadFully(m_descriptor.Get(), into, length, off_t(offset));
}

// Both alternatives are strings, so only the index tells them apart: 0 holds the bytes, 1 the
// phrase.
std::variant<std::string, std::string> OpenedDataFile::ReadAll() const
{
    using Outcome = std::variant<std::string, std::string>;
    const auto size = static_cast<std::size_t>(m_size);
    std::string bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc &) {
        return Outcome(std::in_place_index<1>, "does not fit into memory (" + std::to_string(size) + " bytes)");
    }
    const ssize_t read = ReadUpTo(m_descriptor.Get(), bytes.data(), size, 0);
    if (read < 0)
        return Outcome(std::in_place_index<1>, SystemFailure("cannot be read"));
    // With 100 bytes expected and 60 read, the last 40 would still be the zeros from resize.
    if (std::size_t(read) < size)
        return Outcome(std::in_place_index<1>, "shrank while it was read");
    return Outcome(std::in_place_index<0>, std::move(bytes));
}

std::variant<std::string, std::string> ReadDataFile(const std::filesystem::path &file, std::size_t maxBytes)
{
    auto opened = OpenedDataFile::Open(file, maxBytes);
    if (opened.index() == 1)
        return std::variant<std::string, std::string>(std::in_place_index<1>, std::move(std::get<1>(opened)));
    return std::get<0>(opened).ReadAll();
}

} // namespace service
