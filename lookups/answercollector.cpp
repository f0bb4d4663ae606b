#include "answercollector.h"

#include "asciitext.h"
#include "curllibrary.h"
#include "mediatype.h"

#include <algorithm>

namespace lookups {

namespace {

// Longer header lines fail the request (CR LF not counted).
constexpr std::size_t MaxHeaderLineBytes = 16384;

constexpr long ContinueStatus = 100;
constexpr long FirstSuccessStatus = 200;

// Retry-After in delta-seconds: digits alone. A wait longer than a day is taken as a day.
std::optional<std::chrono::seconds> DeltaSeconds(std::string_view value)
{
    if (value.empty() || !std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    constexpr long long Day = 24 * 60 * 60;
    long long seconds = 0;
    for (const char digit : value)
        seconds = std::min(Day, seconds * 10 + (digit - '0'));
    return std::chrono::seconds(seconds);
}

// The digits at the start of text, taken off it; nothing when it starts with none or they run long.
std::optional<unsigned> TakeNumber(std::string_view &text)
{
    unsigned value = 0;
    std::size_t digits = 0;
    for (; digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9'; ++digits)
        value = value * 10 + unsigned(text[digits] - '0');
    if (digits == 0 || (digits < text.size() && text[digits] >= '0' && text[digits] <= '9'))
        return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

// "Q;w=W": Q requests in a window of W seconds, as a RateLimit-Policy field gives the quota.
std::optional<double> QuotaRate(std::string_view value)
{
    const std::optional<unsigned> quota = TakeNumber(value);
    if (!quota || !value.starts_with(";w="))
        return std::nullopt;
    value.remove_prefix(3);
    const std::optional<unsigned> window = TakeNumber(value);
    if (!window || *window == 0 || *quota == 0 || !(value.empty() || value.front() == ';'))
        return std::nullopt;
    return double(*quota) / *window;
}

std::string_view WithoutLineEnd(std::string_view line)
{
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

} // namespace

AnswerCollector::AnswerCollector(CURL *curl, std::size_t maxBodyBytes) : m_curl(curl), m_maxBodyBytes(maxBodyBytes) {}

bool AnswerCollector::Attach()
{
    return Curl()->easySetopt(m_curl, CURLOPT_HEADERFUNCTION, &AnswerCollector::OnHeaderLine) == CURLE_OK &&
           Curl()->easySetopt(m_curl, CURLOPT_HEADERDATA, this) == CURLE_OK &&
           Curl()->easySetopt(m_curl, CURLOPT_WRITEFUNCTION, &AnswerCollector::OnBodyBytes) == CURLE_OK &&
           Curl()->easySetopt(m_curl, CURLOPT_WRITEDATA, this) == CURLE_OK;
}

bool AnswerCollector::DeliveredBody(CURLcode result) const
{
    if (!m_headEnded) // closed inside the head
        return false;
    switch (result) {
    case CURLE_OK:
        return true;
    case CURLE_PARTIAL_FILE: // closed before Content-Length bytes came, or in the middle of a chunk
        return !m_chunked;
    case CURLE_WRITE_ERROR:
        return m_stoppedAtClosingDelimiter;
    default:
        return false;
    }
}

// Returning a count other than the one given makes curl abort the transfer.
std::size_t AnswerCollector::OnHeaderLine(char *data, std::size_t size, std::size_t count, void *collector)
{
    const std::size_t bytes = size * count;
    return static_cast<AnswerCollector *>(collector)->TakeHeaderLine({data, bytes}) ? bytes : 0;
}

std::size_t AnswerCollector::OnBodyBytes(char *data, std::size_t size, std::size_t count, void *collector)
{
    const std::size_t bytes = size * count;
    return static_cast<AnswerCollector *>(collector)->TakeBodyBytes({data, bytes}) ? bytes : 0;
}

bool AnswerCollector::TakeHeaderLine(std::string_view rawLine)
{
    const std::string_view line = WithoutLineEnd(rawLine);
    if (line.size() > MaxHeaderLineBytes)
        return false;
    if (m_headEnded) // trailer fields after a chunked body
        return true;
    if (m_atStatusLine) {
        m_atStatusLine = false;
        return true;
    }
    if (line.empty())
        return EndHead();

    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return true;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = TrimmedOws(line.substr(colon + 1));
    if (EqualsIgnoringAsciiCase(name, "Content-Type"))
        m_contentType = value;
    else if (EqualsIgnoringAsciiCase(name, "Content-Length"))
        m_hasContentLength = true;
    else if (EqualsIgnoringAsciiCase(name, "Retry-After"))
        m_retryAfter = DeltaSeconds(value);
    else if (EqualsIgnoringAsciiCase(name, "RateLimit-Policy"))
        m_allowedRate = QuotaRate(value);
    else if (EqualsIgnoringAsciiCase(name, "Transfer-Encoding"))
        m_chunked = AsciiLowered(value).find("chunked") != std::string::npos;
    return true;
}

// An empty line ends a head: an interim 100 answer is passed over, any other below 200 fails.
bool AnswerCollector::EndHead()
{
    long status = 0;
    if (Curl()->easyGetinfo(m_curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        return false;
    if (status == ContinueStatus) {
        *this = AnswerCollector(m_curl, m_maxBodyBytes);
        return true;
    }
    if (status < FirstSuccessStatus)
        return false;

    m_headEnded = true;
    if (MediaTypeEssence(m_contentType).starts_with("multipart/") && !m_hasContentLength && !m_chunked) {
        const std::optional<std::string> boundary = MediaTypeParameter(m_contentType, "boundary");
        if (boundary && !boundary->empty())
            m_closingDelimiter = "--" + *boundary + "--";
    }
    return true;
}

bool AnswerCollector::TakeBodyBytes(std::string_view bytes)
{
    const std::size_t previousSize = m_body.size();
    m_body.append(bytes);
    if (!m_closingDelimiter.empty()) {
        // The delimiter may have begun in an earlier piece, right after a line end.
        const std::size_t overlap = m_closingDelimiter.size() + 1;
        if (ReachedClosingDelimiter(previousSize > overlap ? previousSize - overlap : 0))
            return false; // stops the transfer; DeliveredBody() knows why
    }
    return m_body.size() <= m_maxBodyBytes;
}

// A delimiter counts at the start of a line only; the body is cut right after it.
bool AnswerCollector::ReachedClosingDelimiter(std::size_t searchFrom)
{
    for (std::size_t pos = m_body.find(m_closingDelimiter, searchFrom); pos != std::string::npos;
         pos = m_body.find(m_closingDelimiter, pos + 1)) {
        if (pos == 0 || m_body[pos - 1] == '\n') {
            m_body.resize(pos + m_closingDelimiter.size());
            m_stoppedAtClosingDelimiter = m_body.size() <= m_maxBodyBytes;
            return true;
        }
    }
    return false;
}

} // namespace lookups
