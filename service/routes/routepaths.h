#pragma once

#include "productfacts.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace service {

// The paths the service answers, each a route of its own in the counts.
enum class Route : std::size_t { Location, Echo, UpdatePage, MobilePage, Health, Metrics, Other, Unread };

// Besides the program's own three requests:
inline constexpr std::string_view MobilePagePath = "/android/";
inline constexpr std::string_view HealthPath = "/healthz";
inline constexpr std::string_view MetricsPath = "/metrics";

inline constexpr std::size_t RouteCount = std::size_t(Route::Unread) + 1;

// How the counts name each route: by its path, "other" for any other path, "unread" where no
// request head could be read.
inline constexpr std::array<std::string_view, RouteCount> RouteLabels = {quellory::LocationPath,
                                                                         quellory::EchoPath,
                                                                         quellory::UpdatePath,
                                                                         MobilePagePath,
                                                                         HealthPath,
                                                                         MetricsPath,
                                                                         "other",
                                                                         "unread"};

// The route of a request target; Unread for an empty one.
Route RouteOf(std::string_view target);

} // namespace service
