#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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
};

// One blocking HTTP/1.1 GET of url, sent with a fixed request head and no proxy.
// Returns the answer body decoded to UTF-16 for a 2xx status, or nothing when
// the request fails in any way.
std::optional<std::u16string> FetchText(std::u16string_view url, std::string_view userAgent,
                                        const RequestLimits &limits = {});

} // namespace lookups
