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

// What went wrong with a file, and the system's reason: "cannot be opened: No such file or directory".
inline std::string SystemFailure(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

} // namespace service
