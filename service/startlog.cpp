/*
 * Turns the options in effect and the facts of the loaded data into one list of named fields and
 * writes it as a single Info entry. The settings come first, in a fixed order, then the data's own
 * fields, then the left-out country file if there is one. Two helpers bring values to the form a
 * field takes: durations become fractional seconds, and the proxy list becomes one string.
 */
#include "startlog.h"

#include "datafields.h"
#include "ipv4address.h"
#include "productversion.h"

namespace service {

namespace {

// Keeps the fraction: 1500 ms gives 1.5, where a cast to whole seconds would give 1.
double Seconds(std::chrono::milliseconds time) { return std::chrono::duration<double>(time).count(); }

std::string TrustedProxies(const std::vector<std::uint32_t> &proxies)
{
    std::string text;
    for (const std::uint32_t proxy : proxies) {
        // Only the first address finds the text empty, so commas stand between addresses and at
        // neither end.
        if (!text.empty())
            text += ',';
        text += FormatIpv4(proxy);
    }
    return text.empty() ? "none" : text;
}

} // namespace

// When not set, exitWhenIdle and dataMaxAge are logged as "never", and they are dereferenced only
// in the branch where they are set. Each branch makes a whole LogField, since a number and a
// string have no common type for the conditional.
void LogStart(Log &log, const ServiceOptions &options, const std::string &listening, bool passedSocket,
              const std::string &metrics, const DataFacts &data)
{
    const ServerLimits &limits = options.limits;
    // Each setting is named as its option names it.
    std::vector<LogField> fields = {
        {"version", std::string(quellory::Version)},
        {"listen", listening},
        {"socket", std::string(passedSocket ? "systemd" : "own")},
        {"metrics", metrics},
        {"threads", std::int64_t(options.threads)},
        {LimitName(Limit::MaxHeadBytes), std::int64_t(limits.headBytes)},
        {LimitName(Limit::HeadTimeout), Seconds(limits.headTimeout)},
        {LimitName(Limit::IdleTimeout), Seconds(limits.idleTimeout)},
        {LimitName(Limit::DrainTimeout), Seconds(limits.drainTimeout)},
        options.exitWhenIdle ? LogField{LimitName(Limit::ExitWhenIdle), Seconds(*options.exitWhenIdle)}
                             : LogField{LimitName(Limit::ExitWhenIdle), std::string("never")},
        {LimitName(Limit::MaxConnections), std::int64_t(limits.maxConnections)},
        {LimitName(Limit::MaxConnectionsPerClient), std::int64_t(limits.maxConnectionsPerClient)},
        {LimitName(Limit::RateLimit), options.rateLimit.perSecond},
        {LimitName(Limit::RateBurst), std::int64_t(options.rateLimit.burst)},
        {"trusted-proxy", TrustedProxies(options.trustedProxies)},
        {LimitName(Limit::MaxDataBytes), std::int64_t(options.maxDataBytes)},
        options.dataMaxAge ? LogField{"data-max-age", std::int64_t(options.dataMaxAge->count())}
                           : LogField{"data-max-age", std::string("never")},
        {"log-queries", std::string(options.logQueries ? "yes" : "no")},
        {"data-credit", std::string(options.dataCredit.dbIp ? "db-ip" : "none")},
        {"country-data-credit", std::string(options.dataCredit.nro ? "nro" : "none")}};
    const std::vector<LogField> dataFields = DataFields(data, std::chrono::system_clock::now());
    fields.insert(fields.end(), dataFields.begin(), dataFields.end());
    // Said here alone: the reloads go on without it.
    if (options.missingCountryData)
        fields.push_back({"country_data_missing", options.missingCountryData->string()});
    log.Write(LogLevel::Info, "started", fields);
}

} // namespace service
