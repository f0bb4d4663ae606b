/*
 * Splits what is read into lines: Next searches the buffer for a line break, hands out a view into
 * it, and calls ReadMore only when no break is left. A line that passes the limit before its break
 * arrives goes through m_cutStart, and its further bytes are dropped. A later Next may move or
 * overwrite the bytes behind an earlier view.
 */
#include "listinput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

ListInput::ListInput(int descriptor) : m_descriptor(descriptor), m_buffer(std::make_unique<char[]>(BlockBytes)) {}

std::optional<ListInput::Line> ListInput::Next(const std::function<void()> &whenWaiting)
{
    char *const buffer = m_buffer.get();
    std::size_t searchFrom = m_begin;
    for (;;) {
        const auto *lineEnd = static_cast<const char *>(std::memchr(buffer + searchFrom, '\n', m_end - searchFrom));
        if (lineEnd != nullptr || m_ended) {
            const std::size_t end = lineEnd != nullptr ? std::size_t(lineEnd - buffer) : m_end;
            // A cut line may have nothing left in the buffer at the input's end, yet its kept
            // start must still be returned.
            if (lineEnd == nullptr && end == m_begin && !m_cutting)
                return std::nullopt; // nothing follows the last line break
            const std::string_view text(buffer + m_begin, end - m_begin);
            m_begin = lineEnd != nullptr ? end + 1 : end;
            if (m_cutting) {
                m_cutting = false;
                return Line{m_cutStart, true};
            }
            if (text.size() > LongestLineKept)
                return Line{text.substr(0, LongestLineKept), true};
            return Line{text, false};
        }
        // No line ends in what the buffer holds: the line's start moves to the front, or only its
        // kept part stays where it is too long.
        if (m_cutting) {
            m_begin = m_end = 0;
        } else if (m_end - m_begin > LongestLineKept) {
            m_cutStart.assign(buffer + m_begin, LongestLineKept);
            m_cutting = true;
            m_begin = m_end = 0;
        } else {
            // At most 1,024 bytes stay, so ReadMore has room; with a full buffer, read would be
            // asked for 0 bytes and its 0 taken for the input's end.
            std::memmove(buffer, buffer + m_begin, m_end - m_begin);
            m_end -= m_begin;
            m_begin = 0;
        }
        searchFrom = m_end;
        m_ended = !ReadMore(whenWaiting);
    }
}

bool ListInput::ReadMore(const std::function<void()> &whenWaiting)
{
    if (whenWaiting) {
        // The timeout of 0 makes poll return at once; 0 descriptors ready means that read would
        // wait.
        pollfd ready{m_descriptor, POLLIN, 0};
        if (poll(&ready, 1, 0) == 0)
            whenWaiting();
    }
    for (;;) {
        const ssize_t count = read(m_descriptor, m_buffer.get() + m_end, BlockBytes - m_end);
        if (count > 0) {
            m_end += std::size_t(count);
            return true;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            m_readError = errno;
        return false;
    }
}
