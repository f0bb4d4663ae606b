/*
 * Compares the process's soft limit on open files with the number needed and raises it, within the
 * hard limit, only when it is too low.
 */
#include "openfilelimit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace service {

quellory::Result<void> EnsureOpenFiles(std::size_t needed)
{
    rlimit limit{};
    // A limit that cannot be read counts as enough. With 4096 connections and 2 threads,
    // HttpServer::Start() needs 4096 + 64 + 4 * 2 = 4168, so a soft limit of 1024 goes on to be
    // raised.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed)
        return {};
    const std::string shortOf = "the connections allowed need " + std::to_string(needed) + " open files, but ";
    // What the operator can change, in the service's options or in what starts it.
    const std::string remedy = ": lower --max-connections or --threads, or raise the hard limit (LimitNOFILE=)";
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed)
        return quellory::Failure{shortOf + "the hard limit is " + std::to_string(limit.rlim_max) + remedy};
    const rlim_t before = limit.rlim_cur;
    // The hard limit is handed back as it was read, so that raising the soft one needs no
    // privilege.
    limit.rlim_cur = needed;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return quellory::Failure{shortOf + "the limit stays " + std::to_string(before) + ": " + std::strerror(errno) +
                                 remedy};
    return {};
}

} // namespace service
