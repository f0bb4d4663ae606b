#include "openfilelimit.h"

#include <sys/resource.h>

#include <stdexcept>
#include <string>

namespace service {

void EnsureOpenFiles(std::size_t needed)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed)
        return;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed)
        throw std::runtime_error("the connections allowed need " + std::to_string(needed) +
                                 " open files, but the hard limit is " + std::to_string(limit.rlim_max));
    limit.rlim_cur = needed;
    setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace service
