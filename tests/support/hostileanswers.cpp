#include "hostileanswers.h"

#include "locationservice.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>
#include <string_view>

using namespace std::chrono_literals;

namespace {

constexpr std::size_t SizeLimit = lookups::RequestLimits{}.maxBodyBytes;
constexpr std::chrono::milliseconds ShortTotalTimeOut = 1000ms;
// Room for a busy machine and for sanitizer builds: a request that ends within this after its
// time-out ended because of it.
constexpr std::chrono::milliseconds TimeOutSlack = 10'000ms;
// Well below the built-in total time-out of 30 s, with room for a 16 MiB answer in a sanitizer build:
// a request that ends sooner did not wait for the time-out.
constexpr std::chrono::milliseconds EndsOnItsOwnWithin = 20'000ms;
static_assert(EndsOnItsOwnWithin < lookups::RequestLimits{}.totalTimeout);

constexpr std::string_view ChunkedHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";

std::string Chunk(std::string_view bytes)
{
    std::array<char, 16> size{};
    char *const sizeEnd = std::to_chars(size.data(), size.data() + size.size(), bytes.size(), 16).ptr;
    return std::string(size.data(), sizeEnd) + "\r\n" + std::string(bytes) + "\r\n";
}

// The head and the whole location answer as one chunk, with no last chunk yet.
std::string ChunkedLocation() { return std::string(ChunkedHead) + Chunk(LocationServiceJson); }

// The location answer grown to exactly size bytes by a member ahead of "data".
std::string LocationJsonOfSize(std::size_t size)
{
    const std::string opening = R"({"pad":")";
    const std::string rest = "\"," + std::string(LocationServiceJson.substr(1));
    return opening + std::string(size - opening.size() - rest.size(), '-') + rest;
}

std::string NestedJson(std::size_t depth)
{
    return R"({"data":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

std::string HeaderLines(int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "X-Filler-" + std::to_string(i) + ": 1\r\n";
    return lines;
}

// One byte a second.
CannedAnswer Trickled(const std::string &bytes)
{
    CannedAnswer answer;
    for (const char byte : bytes)
        answer.pieces.push_back({1000ms, std::string(1, byte)});
    return answer;
}

CannedAnswer Endless(std::string head, std::string repeated)
{
    return {{{0ms, std::move(head)}, {0ms, std::move(repeated)}}, AfterAnswer::RepeatLast};
}

CannedAnswer Stalled(std::string bytes) { return {{{0ms, std::move(bytes)}}, AfterAnswer::Hang}; }

// A length that promises more than the server sends.
std::string OverlongFramedLocation()
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(LocationServiceJson.size() + 100) + "\r\n\r\n" + std::string(LocationServiceJson);
}

// 64 KiB of body, sent again and again by an endless answer.
std::string Filler() { return std::string(0x10000, 'x'); }

// Answers are made when a case runs: together they come to more than 32 MiB.
const HostileCase Cases[] = {
    {"AcceptsAndNeverAnswers",
     [] {
         return CannedAnswer{{}, AfterAnswer::Hang};
     },
     HostileEnd::TimesOut},
    {"TricklesAByteASecond", [] { return Trickled(LengthFramedAnswer(LocationServiceJson)); }, HostileEnd::TimesOut},
    {"EndlessBody", [] { return Endless("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", Filler()); },
     HostileEnd::Fails},
    {"EndlessChunkedBody", [] { return Endless(std::string(ChunkedHead), Chunk(Filler())); }, HostileEnd::Fails},
    {"BodyOverTheSizeLimit", [] { return WholeAnswer(LengthFramedAnswer(LocationJsonOfSize(SizeLimit + 1))); },
     HostileEnd::Fails},
    {"LocationOfExactlyTheSizeLimit", [] { return WholeAnswer(LengthFramedAnswer(LocationJsonOfSize(SizeLimit))); },
     HostileEnd::DeliversBody, true},
    {"ClosedInStatusLine", [] { return WholeAnswer("HTTP/1.1 20"); }, HostileEnd::Fails},
    {"ClosedInHeaders", [] { return WholeAnswer("HTTP/1.1 200 OK\r\nContent-Type: te"); }, HostileEnd::Fails},
    {"ClosedInChunk",
     [] { return WholeAnswer(ChunkedLocation() + "40\r\n" + std::string(LocationServiceJson.substr(0, 20))); },
     HostileEnd::Fails},
    // Each bad chunk size follows a whole location answer, which must not be shown.
    {"ChunkSizeNotHex", [] { return WholeAnswer(ChunkedLocation() + "zz\r\nab\r\n0\r\n\r\n"); }, HostileEnd::Fails},
    {"ChunkSizeOf17HexDigits", [] { return WholeAnswer(ChunkedLocation() + "10000000000000000\r\nab\r\n0\r\n\r\n"); },
     HostileEnd::Fails},
    {"ChunkSizeBeyondSigned64Bits",
     [] { return WholeAnswer(ChunkedLocation() + "FFFFFFFFFFFFFFFF\r\nab\r\n0\r\n\r\n"); }, HostileEnd::Fails},
    {"ContentLengthBeyondWhatCameThenClosed", [] { return WholeAnswer(OverlongFramedLocation()); },
     HostileEnd::DeliversBody, true},
    {"ContentLengthBeyondWhatCameThenStalled", [] { return Stalled(OverlongFramedLocation()); }, HostileEnd::TimesOut},
    {"HeaderLineOf16385Bytes",
     [] {
         return WholeAnswer(LengthFramedAnswer(LocationServiceJson, "X-Long: " + std::string(16385 - 8, 'x') + "\r\n"));
     },
     HostileEnd::Fails},
    {"TenThousandHeaderLines", [] { return WholeAnswer(LengthFramedAnswer(LocationServiceJson, HeaderLines(10'000))); },
     HostileEnd::DeliversBody, true},
    {"StatusLineWithoutNumber",
     [] {
         return WholeAnswer("HTTP/1.1 OK\r\nContent-Length: " + std::to_string(LocationServiceJson.size()) +
                            "\r\n\r\n" + std::string(LocationServiceJson));
     },
     HostileEnd::Fails},
    // Readable JSON, but nested far beyond what the reader takes: no location, and no stack overflow.
    {"JsonNested100000Deep", [] { return WholeAnswer(LengthFramedAnswer(NestedJson(100'000))); },
     HostileEnd::DeliversBody},
};

std::string Milliseconds(std::chrono::steady_clock::duration elapsed)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) + " ms";
}

} // namespace

std::span<const HostileCase> HostileCases() { return Cases; }

std::span<const HostileCase> LayerHostileCases()
{
    static const std::vector<HostileCase> layerCases = [] {
        std::vector<HostileCase> picked;
        for (const std::string_view name :
             {"TricklesAByteASecond", "ClosedInChunk", "LocationOfExactlyTheSizeLimit", "JsonNested100000Deep"}) {
            const auto found =
                std::ranges::find_if(Cases, [name](const HostileCase &hostile) { return hostile.name == name; });
            if (found == std::end(Cases))
                throw std::logic_error("no hostile case named " + std::string(name));
            picked.push_back(*found);
        }
        return picked;
    }();
    return layerCases;
}

lookups::RequestLimits LimitsFor(const HostileCase &hostile, lookups::RequestLimits builtIn)
{
    if (hostile.end == HostileEnd::TimesOut)
        builtIn.totalTimeout = ShortTotalTimeOut;
    return builtIn;
}

lookups::LookupLimits LimitsFor(const HostileCase &hostile)
{
    const lookups::LookupLimits builtIn;
    return {LimitsFor(hostile, builtIn.location), LimitsFor(hostile, builtIn.echo)};
}

bool TakesBody(const HostileCase &hostile, const lookups::RequestLimits &limits)
{
    return hostile.end == HostileEnd::DeliversBody && DeliveredText(hostile).size() <= limits.maxBodyBytes;
}

std::string CheckDuration(const HostileCase &hostile, std::chrono::steady_clock::duration elapsed)
{
    const std::chrono::milliseconds timeOut = LimitsFor(hostile).location.totalTimeout;
    if (hostile.end != HostileEnd::TimesOut)
        return elapsed < EndsOnItsOwnWithin ? "" : "ended only after " + Milliseconds(elapsed);
    if (elapsed < timeOut * 95 / 100)
        return "gave up after " + Milliseconds(elapsed) + ", before its time-out";
    if (elapsed > timeOut + TimeOutSlack)
        return "outlasted its time-out, ending after " + Milliseconds(elapsed);
    return {};
}

std::u16string DeliveredText(const HostileCase &hostile)
{
    std::string sent;
    for (const AnswerPiece &piece : hostile.answer().pieces)
        sent += piece.bytes;
    const std::size_t headEnd = sent.find("\r\n\r\n");
    const std::string body = headEnd == std::string::npos ? "" : sent.substr(headEnd + 4);
    std::u16string text(body.size(), u'\0');
    std::transform(body.begin(), body.end(), text.begin(), [](char byte) { return static_cast<unsigned char>(byte); });
    return text;
}
