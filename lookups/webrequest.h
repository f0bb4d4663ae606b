#pragma once

#include "result.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lookups {

// The user agent both web lookups send.
inline constexpr std::string_view BrowserUserAgent =
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; WOW64; Trident/4.0)";

struct RequestLimits
{
    std::chrono::milliseconds connectTimeout{10'000};
    // Bounds the whole request, so a stalled or trickling server cannot
    // freeze the window for long.
    std::chrono::milliseconds totalTimeout{30'000};
    // Larger answers fail rather than exhaust memory.
    std::size_t maxBodyBytes = std::size_t{16} << 20;
    // A body that ends before its Content-Length is delivered as far as it came, as the window takes
    // it; the lookups from a terminal, whose output scripts take as fact, fail it instead.
    bool cutShortBodyFails = false;
};

// Why a request gave no text.
enum class RequestFailure {
    UnsendableUrl,  // the URL cannot be sent as it stands
    NoLibrary,      // no usable libcurl is installed
    HostNotFound,   // the host name does not resolve
    Unreachable,    // no connection could be made
    TimedOut,       // a time-out of the limits ran out
    NoTlsHandshake, // the TLS handshake failed: most often a port that speaks no TLS
    Untrusted,      // the certificate is not one that the system's trust store vouches for
    WrongName,      // the certificate is for another name than the service's host
    FailingStatus,  // the answer's status is not from 200 to 299
    BrokenAnswer,   // the connection broke off, or the answer broke the protocol or a limit
    CutShort,       // the body ended before its Content-Length, where that fails
};

struct FailedRequest
{
    RequestFailure reason;
    long status = 0; // the answer's status, for FailingStatus
    // How long the service asked to be left alone before the next request (Retry-After), and the
    // requests a second it holds the client to (RateLimit-Policy), for FailingStatus.
    std::optional<std::chrono::seconds> retryAfter{};
    std::optional<double> allowedRate{};
    bool operator==(const FailedRequest &) const = default;
};

// A few words for people on what went wrong ("the service answered with status 404").
std::string Describe(const FailedRequest &failure);

// A body's text, or why the request gave none.
using FetchedText = quellory::Result<std::u16string, FailedRequest>;

// Requests that keep their connection between them, as HTTP/1.1 does by default: each goes over the
// connection the one before left open, and over a new one where the service closed it, so that none
// is lost or sent twice. The request head is the same as alone. For one thread at a time.
class RequestSession
{
public:
    RequestSession();
    ~RequestSession();
    RequestSession(const RequestSession &) = delete;
    RequestSession &operator=(const RequestSession &) = delete;

private:
    friend FetchedText FetchText(RequestSession &session, std::u16string_view url, std::string_view userAgent,
                                 const RequestLimits &limits);

    struct KeptCurlHandle;
    std::unique_ptr<KeptCurlHandle> m_curl;
};

// One blocking HTTP/1.1 GET of url, sent with a fixed request head and no proxy, over the session's
// connection. Gives the answer body decoded to UTF-16 for a 2xx status, or why there is none.
FetchedText FetchText(RequestSession &session, std::u16string_view url, std::string_view userAgent,
                      const RequestLimits &limits = {});

// The same over a connection of its own, closed at the end.
FetchedText FetchText(std::u16string_view url, std::string_view userAgent, const RequestLimits &limits = {});

// The text fetched, for a caller to whom every failure is alike: nothing when the request failed.
std::optional<std::u16string> TextOf(FetchedText fetched);

} // namespace lookups
