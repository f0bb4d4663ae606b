/*
 * Builds each log line whole in memory, as name=value text or as one JSON object, then writes it
 * to the stream under a mutex. Both forms put text through the same escaping first, so a line feed
 * inside a value cannot start a line of its own. The building is done outside the lock, so threads
 * wait for each other only while a line is written.
 */
#include "log.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <ctime>

namespace service {

namespace {

std::string_view LevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "error";
}

} // namespace

std::string UtcTimestamp(std::chrono::system_clock::time_point time)
{
    // The remainder is the part below a second, which strftime does not write: 1,500 ms after the
    // epoch give second 1 and the fraction .500.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    // Fills a tm of this call's own, since several threads may be making timestamps at once.
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03dZ", int(milliseconds));
    return std::string(text) + fraction;
}

namespace {

// Printable ASCII as it is, a backslash doubled, every other byte as \xNN.
std::string Escaped(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, the byte c3 would be negative and index outside Hex; unsigned, it
        // gives the digits at 12 and 3, so \xc3.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            escaped += "\\\\";
        else if (byte >= 0x20 && byte < 0x7f)
            escaped += c;
        else
            escaped += {'\\', 'x', Hex[byte >> 4], Hex[byte & 15]};
    }
    return escaped;
}

// Gives the shortest digits that read back as the same double, whatever the locale: 0.25, not
// 0.250000.
std::string NumberText(double number)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, number).ptr;
    return std::string(text, end);
}

// A text field's value stands bare when it is a plain word, and in quotes otherwise.
std::string TextValue(const LogValue &value)
{
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    if (const auto *number = std::get_if<double>(&value))
        return NumberText(*number);
    const std::string escaped = Escaped(std::get<std::string>(value));
    // An empty value, or one with a space, quote, equals sign or backslash, could be misread if it
    // stood bare.
    const bool bare = !escaped.empty() && escaped.find_first_of(" \"=\\") == std::string::npos;
    if (bare)
        return escaped;
    std::string quoted = "\"";
    for (const char c : escaped) {
        // Only quotes are left to escape, as Escaped has doubled the backslashes already.
        if (c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

Log::Log(std::ostream &out, LogFormat format, Clock clock) : m_out(out), m_format(format), m_clock(std::move(clock)) {}

void Log::Write(LogLevel level, std::string_view message, std::initializer_list<LogField> fields)
{
    Write(level, message, std::span<const LogField>(fields.begin(), fields.size()));
}

void Log::Write(LogLevel level, std::string_view message, std::span<const LogField> fields)
{
    // The clock is read before the lock is taken, so it must bear calls from several threads at
    // once, and two threads' lines may land slightly out of time order.
    const std::string line =
        (m_format == LogFormat::Json ? JsonLine(level, message, fields) : TextLine(level, message, fields)) + '\n';
    const std::lock_guard lock(m_mutex);
    m_out.write(line.data(), std::streamsize(line.size()));
    // Flushed each time, so that a line does not wait in the stream's buffer for later ones.
    m_out.flush();
}

std::string TextFields(std::span<const LogField> fields)
{
    std::string text;
    for (const LogField &field : fields)
        text += ' ' + std::string(field.name) + '=' + TextValue(field.value);
    return text;
}

std::string Log::TextLine(LogLevel level, std::string_view message, std::span<const LogField> fields) const
{
    return UtcTimestamp(m_clock()) + ' ' + std::string(LevelName(level)) + ' ' + Escaped(message) + TextFields(fields);
}

std::string Log::JsonLine(LogLevel level, std::string_view message, std::span<const LogField> fields) const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // Names and values share this call, since the writer tells them apart by their position in the
    // object. Its JSON escaping comes on top of Escaped: a line feed stands as \\x0a in the output
    // and reads as \x0a once parsed.
    const auto text = [&writer](std::string_view value) {
        const std::string escaped = Escaped(value);
        writer.String(escaped.data(), rapidjson::SizeType(escaped.size()));
    };
    writer.StartObject();
    text("time");
    text(UtcTimestamp(m_clock()));
    text("level");
    text(LevelName(level));
    text("message");
    text(message);
    for (const LogField &field : fields) {
        text(field.name);
        if (const auto *number = std::get_if<std::int64_t>(&field.value))
            writer.Int64(*number);
        else if (const auto *number = std::get_if<double>(&field.value))
            writer.Double(*number);
        else
            text(std::get<std::string>(field.value));
    }
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

} // namespace service
