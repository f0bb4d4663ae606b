#include "routepaths.h"

#include "requesttarget.h"

namespace service {

Route RouteOf(std::string_view target)
{
    if (target.empty())
        return Route::Unread;
    const std::string_view path = SplitTarget(target).path;
    for (const RouteRow &row : Routes) {
        if (!row.path.empty() && path == row.path)
            return row.route;
    }
    return Route::Other;
}

} // namespace service
