#include "commonhead.h"

#include "asciicase.h"
#include "protocoltext.h"

#include <algorithm>
#include <array>

namespace service {

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view HeadEnd = "\r\n\r\n";

// What each byte may be in a common head, looked up rather than worked out, as every byte of it is.
enum ByteKind : unsigned char {
    Visible = 1,   // of a target: visible ASCII
    ValueByte = 2, // of a field's value: visible ASCII, space or tab
    TokenByte = 4, // of a field's name: RFC 9110's tchar
};

constexpr std::array<unsigned char, 256> ByteKinds = [] {
    std::array<unsigned char, 256> kinds{};
    for (int c = '!'; c <= '~'; ++c)
        kinds[std::size_t(c)] = Visible | ValueByte;
    kinds[' '] = kinds['\t'] = ValueByte;
    for (const char c :
         std::string_view("!#$%&'*+-.^_`|~0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        kinds[static_cast<unsigned char>(c)] |= TokenByte;
    return kinds;
}();

bool AllOfKind(std::string_view text, ByteKind kind)
{
    return std::ranges::all_of(text, [kind](char c) { return (ByteKinds[static_cast<unsigned char>(c)] & kind) != 0; });
}

// Whether a field frames a body: such a request is Beast's to read.
bool FramesABody(std::string_view name)
{
    return quellory::EqualsIgnoringAsciiCase(name, "Content-Length") ||
           quellory::EqualsIgnoringAsciiCase(name, "Transfer-Encoding");
}

// Whether value is a comma-separated list of tokens, blanks around each, as Beast wants of the
// Connection fields; it refuses a head whose are not.
bool IsTokenList(std::string_view value)
{
    for (;;) {
        const std::size_t comma = value.find(',');
        if (!AllOfKind(quellory::TrimmedOws(value.substr(0, comma)), TokenByte))
            return false;
        if (comma == std::string_view::npos)
            return true;
        value.remove_prefix(comma + 1);
    }
}

// Whether Beast reads a field of this name as options of the connection.
bool NamesConnectionOptions(std::string_view name)
{
    return quellory::EqualsIgnoringAsciiCase(name, "Connection") ||
           quellory::EqualsIgnoringAsciiCase(name, "Proxy-Connection");
}

// The method, target and version of the request line at the start of rest, which it takes; false
// when it is not a common one.
bool ReadRequestLine(std::string_view &rest, RequestHead &head)
{
    for (const std::string_view method : {std::string_view("GET"), std::string_view("HEAD")}) {
        if (rest.starts_with(method) && rest.substr(method.size()).starts_with(' ')) {
            head.method = rest.substr(0, method.size());
            break;
        }
    }
    if (head.method.empty())
        return false;
    rest.remove_prefix(head.method.size() + 1);
    const std::size_t targetEnd = rest.find(' ');
    if (targetEnd == 0 || targetEnd == std::string_view::npos)
        return false;
    head.target = rest.substr(0, targetEnd);
    rest.remove_prefix(targetEnd + 1);
    constexpr std::string_view Http11 = "HTTP/1.1\r\n";
    constexpr std::string_view Http10 = "HTTP/1.0\r\n";
    if (!rest.starts_with(Http11) && !rest.starts_with(Http10))
        return false;
    head.version = rest.starts_with(Http11) ? 11 : 10;
    rest.remove_prefix(Http11.size());
    return AllOfKind(head.target, Visible);
}

} // namespace

std::optional<CommonHead> ReadCommonHead(std::string_view bytes, std::uint32_t headLimit, std::span<HeaderField> room)
{
    const std::size_t end = bytes.substr(0, headLimit).find(HeadEnd);
    if (end == std::string_view::npos)
        return std::nullopt;
    // Every line, the request line's too, with its line end; then the blank line.
    std::string_view rest = bytes.substr(0, end + LineEnd.size());
    RequestHead head;
    if (!ReadRequestLine(rest, head))
        return std::nullopt;
    std::size_t count = 0;
    while (!rest.empty()) {
        const std::size_t lineEnd = rest.find(LineEnd);
        const std::string_view line = rest.substr(0, lineEnd);
        rest.remove_prefix(lineEnd + LineEnd.size());
        const std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos || count == room.size())
            return std::nullopt;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = line.substr(colon + 1);
        // A line that begins with a space or tab folds the one before it: its name is no token.
        if (!AllOfKind(name, TokenByte) || !AllOfKind(value, ValueByte) || FramesABody(name) ||
            (NamesConnectionOptions(name) && !IsTokenList(value)))
            return std::nullopt;
        room[count++] = {name, quellory::TrimmedOws(value)};
    }
    head.fields = room.first(count);
    return CommonHead{head, end + HeadEnd.size()};
}

} // namespace service
