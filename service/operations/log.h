#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace service {

enum class LogLevel { Info, Warning, Error };

// Text for people reading a terminal or a journal; JSON lines for log collectors.
enum class LogFormat { Text, Json };

using LogValue = std::variant<std::string, std::int64_t, double>;

struct LogField
{
    std::string_view name; // of our own making: letters, digits, underscores and hyphens
    LogValue value;
};

// A time as the log writes it: "2026-12-16T10:58:00.123Z".
std::string UtcTimestamp(std::chrono::system_clock::time_point time);

// Fields as a text line writes them, each after a space: " name=value name=\"a value\"".
std::string TextFields(std::span<const LogField> fields);

// The service's log: one line for each event, with its time (UTC, milliseconds) and level, then a
// message of our own and named fields. Every text in a field is written with its control characters,
// non-ASCII bytes and backslashes escaped, so that nothing a client sends can forge or break a line.
// Any thread may write; each line is written whole.
class Log
{
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    Log(
        std::ostream &out, LogFormat format, Clock clock = [] { return std::chrono::system_clock::now(); });

    void Write(LogLevel level, std::string_view message, std::initializer_list<LogField> fields = {});
    void Write(LogLevel level, std::string_view message, std::span<const LogField> fields);

private:
    std::string TextLine(LogLevel level, std::string_view message, std::span<const LogField> fields) const;
    std::string JsonLine(LogLevel level, std::string_view message, std::span<const LogField> fields) const;

    std::ostream &m_out;
    LogFormat m_format;
    Clock m_clock;
    std::mutex m_mutex;
};

} // namespace service
