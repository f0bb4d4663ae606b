#pragma once

#include "webrequest.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lookups {

// An echoed address is a few dozen bytes: a larger answer is no address, and taking it whole would
// cost the field seconds and hundreds of MiB to lay out.
inline constexpr RequestLimits EchoRequestLimits{.maxBodyBytes = std::size_t{64} << 10};

struct LocalDateTime
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0; // 0 to 23
    int minute = 0;
    int second = 0;
};

// The local wall-clock time now.
LocalDateTime LocalNow();

// The echo service URL, stamped with the 14 digits YYYYMMDDhhmmss of when.
std::u16string MakeEchoUrl(std::u16string_view echoBase, const LocalDateTime &when);

// The echo service answered with an empty text.
struct EmptyAnswer
{
    bool operator==(const EmptyAnswer &) const = default;
};

// Why the echo service gave no address.
using EchoFailure = std::variant<FailedRequest, EmptyAnswer>;

// Asks the echo service for the caller's public address: the answer text exactly as it came, or
// why there is none.
quellory::Result<std::u16string, EchoFailure> LookUpPublicAddress(std::u16string_view echoBase,
                                                                  const LocalDateTime &now,
                                                                  const RequestLimits &limits = EchoRequestLimits);

// Asks the echo service for the caller's public address. Returns the answer
// text exactly as it came, or nothing when the request fails or the answer is empty.
std::optional<std::u16string> FetchPublicAddress(std::u16string_view echoBase, const LocalDateTime &now,
                                                 const RequestLimits &limits = EchoRequestLimits);

} // namespace lookups
