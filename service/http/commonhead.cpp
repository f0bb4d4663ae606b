#include "commonhead.h"

#include "asciicase.h"
#include "protocoltext.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace service {

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view Http11 = "HTTP/1.1\r\n";
constexpr std::string_view Http10 = "HTTP/1.0\r\n";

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

bool Is(char c, ByteKind kind) { return (ByteKinds[static_cast<unsigned char>(c)] & kind) != 0; }

// Where the bytes of kind from at on end.
std::size_t EndOfKind(std::string_view text, std::size_t at, ByteKind kind)
{
    while (at < text.size() && Is(text[at], kind))
        ++at;
    return at;
}

bool AllOfKind(std::string_view text, ByteKind kind) { return EndOfKind(text, 0, kind) == text.size(); }

// The same for a kind that holds every byte from lowest to '~' (and maybe a few more), eight bytes at a
// time while all eight are in that range, as in a target or a value nearly always: a word has a
// byte below lowest, or above '~', when the one test or the other sets the top bit of a byte.
std::size_t EndOfRange(std::string_view text, std::size_t at, ByteKind kind, char lowest)
{
    constexpr std::uint64_t Ones = 0x0101010101010101;
    constexpr std::uint64_t TopBits = 0x8080808080808080;
    for (std::uint64_t word; at + sizeof word <= text.size(); at += sizeof word) {
        std::memcpy(&word, text.data() + at, sizeof word);
        const std::uint64_t below = (word - Ones * std::uint64_t(lowest)) & ~word & TopBits;
        const std::uint64_t above = ((word + Ones * std::uint64_t(0x7f - '~')) | word) & TopBits;
        if ((below | above) != 0)
            break;
    }
    return EndOfKind(text, at, kind);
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

// Reads the method, target and version of the request line at the start of head; where it ends, or
// nothing when it is not a common one.
std::optional<std::size_t> ReadRequestLine(std::string_view head, RequestHead &request)
{
    for (const std::string_view method : {std::string_view("GET "), std::string_view("HEAD ")}) {
        if (head.starts_with(method))
            request.method = head.substr(0, method.size() - 1);
    }
    if (request.method.empty())
        return std::nullopt;
    const std::size_t targetStart = request.method.size() + 1;
    const std::size_t targetEnd = EndOfRange(head, targetStart, Visible, '!');
    if (targetEnd == targetStart || !head.substr(targetEnd).starts_with(' '))
        return std::nullopt;
    request.target = head.substr(targetStart, targetEnd - targetStart);
    const std::string_view version = head.substr(targetEnd + 1, Http11.size());
    if (version != Http11 && version != Http10)
        return std::nullopt;
    request.version = version == Http11 ? 11 : 10;
    return targetEnd + 1 + version.size();
}

} // namespace

std::optional<CommonHead> ReadCommonHead(std::string_view bytes, std::uint32_t headLimit, std::span<HeaderField> room)
{
    // One pass over the bytes, each looked at once; a head that goes on past the limit is Beast's.
    const std::string_view head = bytes.substr(0, headLimit);
    RequestHead request;
    const std::optional<std::size_t> lineEnd = ReadRequestLine(head, request);
    if (!lineEnd)
        return std::nullopt;
    std::size_t at = *lineEnd;
    std::size_t count = 0;
    while (!head.substr(at).starts_with(LineEnd)) {
        // A line that begins with a space or tab folds the one before it: its name is no token.
        const std::size_t nameStart = at;
        at = EndOfKind(head, at, TokenByte);
        if (at == nameStart || !head.substr(at).starts_with(':') || count == room.size())
            return std::nullopt;
        const std::string_view name = head.substr(nameStart, at - nameStart);
        const std::size_t valueStart = at + 1;
        at = EndOfRange(head, valueStart, ValueByte, ' ');
        if (!head.substr(at).starts_with(LineEnd))
            return std::nullopt;
        const std::string_view value = head.substr(valueStart, at - valueStart);
        at += LineEnd.size();
        if (FramesABody(name) || (NamesConnectionOptions(name) && !IsTokenList(value)))
            return std::nullopt;
        room[count++] = {name, quellory::TrimmedOws(value)};
    }
    request.fields = room.first(count);
    return CommonHead{request, at + LineEnd.size()};
}

} // namespace service
