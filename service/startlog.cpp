#include "startlog.h"

#include "datafields.h"
#include "ipv4address.h"
#include "productversion.h"

namespace service {

namespace {

double Seconds(std::chrono::milliseconds time) { return std::chrono::duration<double>(time).count(); }

std::string TrustedProxies(const std::vector<std::uint32_t> &proxies)
{
    std::string text;
    for (const std::uint32_t proxy : proxies) {
        if (!text.empty())
            text += ',';
        text += FormatIpv4(proxy);
    }
    return text.empty() ? "none" : text;
}

} // namespace

void LogStart(Log &log, const ServiceOptions &options, const std::string &listening, bool passedSocket,
              const std::string &metrics, const DataFacts &data)
{
    const ServerLimits &limits = options.limits;
    std::vector<LogField> fields = {{"version", std::string(quellory::Version)},
                                    {"listen", listening},
                                    {"socket", std::string(passedSocket ? "systemd" : "own")},
                                    {"metrics", metrics},
                                    {"threads", std::int64_t(options.threads)},
                                    {"max_head_bytes", std::int64_t(limits.headBytes)},
                                    {"head_timeout_s", Seconds(limits.headTimeout)},
                                    {"idle_timeout_s", Seconds(limits.idleTimeout)},
                                    {"drain_timeout_s", Seconds(limits.drainTimeout)},
                                    options.exitWhenIdle ? LogField{"exit_when_idle_s", Seconds(*options.exitWhenIdle)}
                                                         : LogField{"exit_when_idle_s", std::string("never")},
                                    {"max_connections", std::int64_t(limits.maxConnections)},
                                    {"max_connections_per_client", std::int64_t(limits.maxConnectionsPerClient)},
                                    {"rate_limit_per_s", options.rateLimit.perSecond},
                                    {"rate_burst", std::int64_t(options.rateLimit.burst)},
                                    {"trusted_proxies", TrustedProxies(options.trustedProxies)},
                                    {"max_data_bytes", std::int64_t(options.maxDataBytes)},
                                    {"log_queries", std::string(options.logQueries ? "yes" : "no")},
                                    {"data_credit", std::string(options.dataCredit.dbIp ? "db-ip" : "none")},
                                    {"country_data_credit", std::string(options.dataCredit.nro ? "nro" : "none")}};
    const std::vector<LogField> dataFields = DataFields(data);
    fields.insert(fields.end(), dataFields.begin(), dataFields.end());
    log.Write(LogLevel::Info, "started", fields);
}

} // namespace service
