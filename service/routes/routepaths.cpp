/*
 * Finds the route of a request target by comparing its path with RouteLabels, whose order must
 * therefore match the Route enum's.
 */
#include "routepaths.h"

#include "requesttarget.h"

namespace service {

Route RouteOf(std::string_view target)
{
    if (target.empty())
        return Route::Unread;
    const std::string_view path = SplitTarget(target).path;
    // Stops before Other, whose label and Unread's are no paths.
    for (std::size_t route = 0; route < std::size_t(Route::Other); ++route) {
        if (path == RouteLabels[route])
            return Route(route);
    }
    return Route::Other;
}

} // namespace service
