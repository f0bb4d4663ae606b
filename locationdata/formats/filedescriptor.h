#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace service {

// Closes a descriptor when it goes.
class FileDescriptor
{
public:
    explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
    FileDescriptor(FileDescriptor &&other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
    ~FileDescriptor()
    {
        if (m_descriptor >= 0)
            close(m_descriptor);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    FileDescriptor &operator=(FileDescriptor &&) = delete;
    int Get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// Reads up to length bytes at offset, stopping only where the file ends: how many it read, or -1,
// with errno set, when the file cannot be read.
inline ssize_t ReadUpTo(int descriptor, char *into, std::size_t length, off_t offset)
{
    std::size_t got = 0;
    while (got < length) {
        const ssize_t read = pread(descriptor, into + got, length - got, offset + off_t(got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return -1;
        if (read == 0)
            break;
        got += std::size_t(read);
    }
    return ssize_t(got);
}

// Reads length bytes at offset whole; false when the file ends first or cannot be read.
inline bool ReadFully(int descriptor, char *into, std::size_t length, off_t offset)
{
    return ReadUpTo(descriptor, into, length, offset) == ssize_t(length);
}

// What went wrong with a file, and the system's reason: "cannot be opened: No such file or directory".
inline std::string SystemFailure(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

} // namespace service
