#pragma once

#include "datafileset.h"
#include "listenplace.h"
#include "log.h"
#include "openeddatafile.h"
#include "ratelimiter.h"
#include "result.h"
#include "serverlimits.h"
#include "sitepages.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace service {

// Where /metrics is served.
enum class MetricsPlace { WithTheService, OwnAddress, Off };

struct ServiceOptions
{
    // Where the service listens unless systemd passes it a listening socket.
    ListenAddress listen{"127.0.0.1", 8080};
    MetricsPlace metricsPlace = MetricsPlace::WithTheService;
    ListenAddress metricsAddress; // for MetricsPlace::OwnAddress
    // The detail file, and the country file and second detail file that the answers are layered on
    // when given.
    DataFiles data{std::filesystem::path()};
    // The default country file, left out of data for good because it was not there at the start.
    std::optional<std::filesystem::path> missingCountryData;
    // Only loads this file, says what it holds and ends, without serving.
    std::optional<std::filesystem::path> checkData;
    // Days after their build that the log warns of the data files; none for never.
    std::optional<std::chrono::days> dataMaxAge;
    std::size_t maxDataBytes = DefaultMaxDataBytes;
    std::vector<std::uint32_t> trustedProxies;
    unsigned threads = 2;
    std::string packageUrl;
    DataCredit dataCredit{};
    ServerLimits limits;
    // When set, the service stops once no connection has been open for this long: started by its
    // socket, it is started again by the next connection.
    std::optional<std::chrono::milliseconds> exitWhenIdle;
    RateLimit rateLimit;
    bool logQueries = false;
    LogFormat logFormat = LogFormat::Text;
};

// The service is not to start: after --help (status 0), or a command line it cannot use (status 2,
// said on standard error).
struct NotStarting
{
    int exitStatus;
};

// Reads the command line: the options, or why the service is not to start.
quellory::Result<ServiceOptions, NotStarting> ParseServiceOptions(int argc, char **argv);

} // namespace service
