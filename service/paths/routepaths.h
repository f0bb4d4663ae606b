#pragma once

#include "enumtable.h"
#include "productfacts.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace service {

// The paths the service answers, each a route of its own in the counts.
enum class Route : std::size_t { Location, Echo, UpdatePage, MobilePage, Health, Metrics, Other, Unread };
inline constexpr std::size_t RouteCount = std::size_t(Route::Unread) + 1;

// Besides the program's own three requests:
inline constexpr std::string_view MobilePagePath = "/android/";
inline constexpr std::string_view HealthPath = "/healthz";
inline constexpr std::string_view MetricsPath = "/metrics";

struct RouteRow
{
    Route route;
    std::string_view path;  // empty for the routes that stand for no path of their own
    std::string_view label; // how the counts name it
};

// One row for each route, in the enum's order. The counts name a route by its path, "other" for any
// other path and "unread" where no request head could be read.
inline constexpr std::array<RouteRow, RouteCount> Routes = {{
    {Route::Location, quellory::LocationPath, quellory::LocationPath},
    {Route::Echo, quellory::EchoPath, quellory::EchoPath},
    {Route::UpdatePage, quellory::UpdatePath, quellory::UpdatePath},
    {Route::MobilePage, MobilePagePath, MobilePagePath},
    {Route::Health, HealthPath, HealthPath},
    {Route::Metrics, MetricsPath, MetricsPath},
    {Route::Other, {}, "other"},
    {Route::Unread, {}, "unread"},
}};
static_assert(quellory::RowsInEnumOrder(Routes, &RouteRow::route), "a row for every route, in the enum's order");

constexpr std::string_view RouteLabel(Route route) { return Routes[std::size_t(route)].label; }

// The route of a request target in origin form; Unread for an empty one.
Route RouteOf(std::string_view target);
// The route of a target's path: Other for a path that no route has.
Route RouteOfPath(std::string_view path);

} // namespace service
