#pragma once

#include "datafile.h"
#include "log.h"
#include "ratelimiter.h"
#include "serverlimits.h"
#include "sitepages.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace service {

struct ListenAddress
{
    std::string host;
    std::uint16_t port = 0; // 0 takes any free port
};

// Where /metrics is served.
enum class MetricsPlace { WithTheService, OwnAddress, Off };

struct ServiceOptions
{
    std::string listenHost = "127.0.0.1";
    std::uint16_t listenPort = 8080; // 0 takes any free port
    MetricsPlace metricsPlace = MetricsPlace::WithTheService;
    ListenAddress metricsAddress; // for MetricsPlace::OwnAddress
    std::filesystem::path dataFile;
    // Only loads this file, says what it holds and ends, without serving.
    std::optional<std::filesystem::path> checkData;
    std::size_t maxDataBytes = DefaultMaxDataBytes;
    std::vector<std::uint32_t> trustedProxies;
    unsigned threads = 2;
    std::string packageUrl;
    DataCredit dataCredit = DataCredit::None;
    ServerLimits limits;
    RateLimit rateLimit;
    bool logQueries = false;
    LogFormat logFormat = LogFormat::Text;
};

// Reads the command line. Gives the options, or the exit status when the service is not to start:
// after --help, or a command line it cannot use (said on standard error).
std::variant<ServiceOptions, int> ParseServiceOptions(int argc, char **argv);

} // namespace service
