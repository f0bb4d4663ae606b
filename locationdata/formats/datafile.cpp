#include "datafile.h"

#include "filedescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace service {

std::optional<std::string> DataFileRefusal(bool regularFile, std::uintmax_t size, std::size_t maxBytes)
{
    if (!regularFile)
        return "is not a regular file";
    if (size > maxBytes)
        return "holds " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
               " that --max-data-bytes allows";
    return std::nullopt;
}

std::variant<std::string, std::string> ReadDataFile(const std::filesystem::path &file, std::size_t maxBytes)
{
    using Outcome = std::variant<std::string, std::string>;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const FileDescriptor descriptor(open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (descriptor.Get() < 0)
        return Outcome(std::in_place_index<1>, SystemFailure("cannot be opened"));
    struct stat status
    {
    };
    if (fstat(descriptor.Get(), &status) != 0)
        return Outcome(std::in_place_index<1>, SystemFailure("cannot be examined"));
    if (auto refusal = DataFileRefusal(S_ISREG(status.st_mode), std::uintmax_t(status.st_size), maxBytes))
        return Outcome(std::in_place_index<1>, std::move(*refusal));
    const auto size = static_cast<std::size_t>(status.st_size);
    std::string bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc &) {
        return Outcome(std::in_place_index<1>, "does not fit into memory (" + std::to_string(size) + " bytes)");
    }
    for (std::size_t got = 0; got < size;) {
        const ssize_t read = ::read(descriptor.Get(), bytes.data() + got, size - got);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return Outcome(std::in_place_index<1>, SystemFailure("cannot be read"));
        if (read == 0)
            return Outcome(std::in_place_index<1>, "shrank while it was read");
        got += static_cast<std::size_t>(read);
    }
    return Outcome(std::in_place_index<0>, std::move(bytes));
}

} // namespace service
