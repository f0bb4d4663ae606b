/*
 * Maps a request target to its route by comparing the path, without its query, exactly and
 * case-sensitively with the Routes table.
 */
#include "routepaths.h"

#include "requesttarget.h"

namespace service {

Route RouteOf(std::string_view target)
{
    return target.empty() ? Route::Unread : RouteOfPath(SplitTarget(target).path);
}

Route RouteOfPath(std::string_view path)
{
    for (const RouteRow &row : Routes) {
        if (!row.path.empty() && path == row.path)
            return row.route;
    }
    return Route::Other;
}

} // namespace service
