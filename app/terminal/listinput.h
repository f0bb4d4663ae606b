#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The lines of a list, read from a descriptor a large block at a time. Of a line longer than
// LongestLineKept only its start is kept, so that a line without end takes no more memory.
class ListInput
{
public:
    // An address with blanks around it is far shorter.
    static constexpr std::size_t LongestLineKept = 1024;

    explicit ListInput(int descriptor);
    ListInput(const ListInput &) = delete;
    ListInput &operator=(const ListInput &) = delete;

    struct Line
    {
        std::string_view text; // without its line break; valid until the next line is asked for
        bool cut = false;      // longer than LongestLineKept
    };

    // The next line, the last one with or without its line break; nothing at the input's end or
    // once it cannot be read (ReadError). whenWaiting, where given, is called before a read that
    // would wait for the input.
    std::optional<Line> Next(const std::function<void()> &whenWaiting = {});

    // The error that ended the input, or 0.
    int ReadError() const { return m_readError; }

private:
    // Reads more after what the buffer holds; false at the input's end.
    bool ReadMore(const std::function<void()> &whenWaiting);

    static constexpr std::size_t BlockBytes = std::size_t{64} << 10;

    const int m_descriptor;
    const std::unique_ptr<char[]> m_buffer;
    std::size_t m_begin = 0; // where the next line starts
    std::size_t m_end = 0;   // where what was read ends
    // The start of a line too long to keep, while its end is still to come.
    std::string m_cutStart;
    bool m_cutting = false;
    bool m_ended = false;
    int m_readError = 0;
};
