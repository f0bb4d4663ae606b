#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace service {

// Closes a descriptor when it goes.
class FileDescriptor
{
public:
    explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
    ~FileDescriptor()
    {
        if (m_descriptor >= 0)
            close(m_descriptor);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int Get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// Reads length bytes at offset whole; false when the file ends first or cannot be read.
inline bool ReadFully(int descriptor, char *into, std::size_t length, off_t offset)
{
    for (std::size_t got = 0; got < length;) {
        const ssize_t read = pread(descriptor, into + got, length - got, offset + off_t(got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        got += std::size_t(read);
    }
    return true;
}

// What went wrong with a file, and the system's reason: "cannot be opened: No such file or directory".
inline std::string SystemFailure(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

} // namespace service
