#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lookups {

// Takes in what curl reads of one answer, through its header and write callbacks,
// and holds the answer to the limits that curl does not know of.
class AnswerCollector
{
public:
    AnswerCollector(CURL *curl, std::size_t maxBodyBytes);

    // Makes curl hand this collector the answer's header lines and body bytes.
    bool Attach();

    // Whether the transfer that ended with result delivered a whole body, or as much of it as
    // the server sent before it closed with a known length.
    bool DeliveredBody(CURLcode result) const;

    const std::string &ContentType() const { return m_contentType; }

    // The wait that a Retry-After field asks for in seconds; nothing without one, or for a date.
    std::optional<std::chrono::seconds> RetryAfter() const { return m_retryAfter; }
    // The requests a second that a RateLimit-Policy field of the form "50;w=1" allows; nothing without one.
    std::optional<double> AllowedRate() const { return m_allowedRate; }

    const std::string &Body() const { return m_body; }

private:
    static std::size_t OnHeaderLine(char *data, std::size_t size, std::size_t count, void *collector);
    static std::size_t OnBodyBytes(char *data, std::size_t size, std::size_t count, void *collector);

    bool TakeHeaderLine(std::string_view line);
    bool TakeBodyBytes(std::string_view bytes);
    bool EndHead();
    bool ReachedClosingDelimiter(std::size_t searchFrom);

    CURL *m_curl;
    std::size_t m_maxBodyBytes;

    bool m_atStatusLine = true;
    bool m_headEnded = false;
    std::string m_contentType;
    std::optional<std::chrono::seconds> m_retryAfter;
    std::optional<double> m_allowedRate;
    bool m_hasContentLength = false;
    bool m_chunked = false;

    // "--" boundary "--" of a multipart body that only its closing delimiter ends.
    std::string m_closingDelimiter;
    bool m_stoppedAtClosingDelimiter = false;

    std::string m_body;
};

} // namespace lookups
