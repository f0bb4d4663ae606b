/*
 * Counts what the service does in relaxed atomics and renders the totals as Prometheus text.
 * Counts made for each answer go to a shard picked by the calling thread, and a scrape adds the
 * shards up; connection, failure and reload counts are single atomics. The facts about the loaded
 * data are a compound value, so writing and reading them takes a mutex instead. Counting goes on
 * during a scrape, so the figures in one exposition need not belong to the same instant.
 */
#include "servicemetrics.h"

#include "enumtable.h"
#include "productversion.h"
#include "prometheustext.h"
#include "serverlimits.h"

#include <algorithm>
#include <charconv>

namespace service {

namespace {

// Each counter stands alone and publishes no other memory, so atomicity is enough; no order
// between different counters is promised.
constexpr auto Relaxed = std::memory_order_relaxed;

struct ConnectionLimitRow
{
    ConnectionLimit limit;
    std::string_view label;
};

// Each named after the option that sets the limit, so that an operator knows what to change.
constexpr std::array<ConnectionLimitRow, ConnectionLimitCount> ConnectionLimitLabels = {{
    {ConnectionLimit::ClientShare, LimitName(Limit::MaxConnectionsPerClient)},
    {ConnectionLimit::TotalCap, LimitName(Limit::MaxConnections)},
    {ConnectionLimit::EvictedAtCap, "max-connections-idle-evicted"},
    {ConnectionLimit::HeadTimeout, LimitName(Limit::HeadTimeout)},
    {ConnectionLimit::IdleTimeout, LimitName(Limit::IdleTimeout)},
}};
static_assert(quellory::RowsInEnumOrder(ConnectionLimitLabels, &ConnectionLimitRow::limit),
              "a row for every connection limit, in the enum's order");

// Exposition writes one sample for each entry, so a failure left out here would be counted but not
// shown.
constexpr ServerFailure Failures[] = {ServerFailure::Accept, ServerFailure::Read, ServerFailure::Write,
                                      ServerFailure::Work};
static_assert(std::size(Failures) == ServerFailureCount, "every failure counted");

std::string_view FailureName(ServerFailure failure)
{
    switch (failure) {
    case ServerFailure::Accept:
        return "accept";
    case ServerFailure::Read:
        return "read";
    case ServerFailure::Write:
        return "write";
    // Work leaves the switch for the return at the end, so every path returns a label. Without a
    // default, compilers can warn when a new enumerator has no case.
    case ServerFailure::Work:
        break;
    }
    return "work";
}

std::string_view RoleLabel(DataRole role)
{
    switch (role) {
    case DataRole::Ipv6Detail:
        return "ipv6";
    case DataRole::Country:
        return "country";
    case DataRole::SecondDetail:
        return "second";
    // Detail takes the final return, for the same reason as Work in FailureName.
    case DataRole::Detail:
        break;
    }
    return "detail";
}

// Seconds since the Unix epoch with their fraction, as Prometheus expects of a timestamp gauge.
double Seconds(std::chrono::system_clock::time_point time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// A bucket's bound as people write it, "0.00025" rather than "2.5e-04".
std::string PrometheusBound(double seconds)
{
    // Without a precision, to_chars writes the shortest text that reads back as the same double.
    // The bounds in HandlingBuckets need at most 7 characters, so the buffer suffices and only the
    // end pointer is used.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed).ptr;
    return std::string(text, end);
}

} // namespace

ServiceMetrics::RequestCounts &ServiceMetrics::OwnCounts()
{
    // Threads take the shards in turn as they first count.
    static std::atomic<std::size_t> nextShard{0};
    // The number is drawn once in a thread's life and belongs to the thread, not to one
    // ServiceMetrics object. With 8 shards, the ninth thread to count gets 8 % 8 = 0 and shares
    // the first thread's shard, which is why the counters in a shard still have to be atomic.
    thread_local const std::size_t shard = nextShard.fetch_add(1, Relaxed) % RequestCountShards;
    return m_requestCounts[shard];
}

// Sums one cell over the shards. Here status is an index into Statuses, not a status code; the
// index Statuses.size() holds the codes counted as "other".
std::uint64_t ServiceMetrics::AnswerCount(std::size_t route, std::size_t status) const
{
    std::uint64_t count = 0;
    for (const RequestCounts &counts : m_requestCounts)
        count += counts.answers[route][status].load(Relaxed);
    return count;
}

void ServiceMetrics::CountAnswer(Route route, unsigned status, std::chrono::steady_clock::duration handling)
{
    RequestCounts &counts = OwnCounts();
    // A status that is not listed makes find return the end, whose index 6 is the extra cell for
    // "other": 404 gives index 2, 500 gives 6.
    const auto known = std::ranges::find(Statuses, status);
    counts.answers[std::size_t(route)][std::size_t(known - Statuses.begin())].fetch_add(1, Relaxed);
    const double seconds = std::chrono::duration<double>(handling).count();
    // Finds the first bound not below the time, so a bucket includes its upper bound: 0.0003 s
    // goes to index 3 (0.0005) and 0.2 s, past the last bound, to index 10, the +Inf bucket. Each
    // answer raises a single bucket; WriteRequests makes them cumulative.
    const auto bucket = std::ranges::lower_bound(HandlingBuckets, seconds);
    counts.handlingBuckets[std::size_t(bucket - HandlingBuckets.begin())].fetch_add(1, Relaxed);
    // Whole nanoseconds let an integer addition keep the sum without rounding; WriteRequests turns
    // it into seconds.
    counts.handlingNanoseconds.fetch_add(
        std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(handling).count()), Relaxed);
}

// Each opening needs exactly one ConnectionClosed, or the gauge stays off for the rest of the run.
void ServiceMetrics::ConnectionOpened() { m_openConnections.fetch_add(1, Relaxed); }

void ServiceMetrics::ConnectionClosed() { m_openConnections.fetch_sub(1, Relaxed); }

void ServiceMetrics::CountConnectionLimit(ConnectionLimit limit)
{
    m_connectionLimits[std::size_t(limit)].fetch_add(1, Relaxed);
}

void ServiceMetrics::CountReload(bool succeeded)
{
    (succeeded ? m_reloadsSucceeded : m_reloadsFailed).fetch_add(1, Relaxed);
}

void ServiceMetrics::CountFailure(ServerFailure failure) { m_failures[std::size_t(failure)].fetch_add(1, Relaxed); }

// Replaces the facts under the lock that WriteData reads them with, so a scrape shows the old set
// or the new one, not a mixture.
void ServiceMetrics::SetData(const DataFacts &facts)
{
    const quellory::MutexLock lock(m_dataMutex);
    m_data = facts;
}

// Nothing in this class sets the flag back, so the gauge stays at 1 from here on.
void ServiceMetrics::SetDraining() { m_draining = true; }

// Pass only a status listed in Statuses: any other finds the "other" cell and would return the sum
// of all unlisted codes. The callers ask for 429 and 431, which are both listed.
std::uint64_t ServiceMetrics::AnswersWithStatus(unsigned status) const
{
    const std::size_t index = std::size_t(std::ranges::find(Statuses, status) - Statuses.begin());
    std::uint64_t count = 0;
    for (std::size_t route = 0; route < RouteCount; ++route)
        count += AnswerCount(route, index);
    return count;
}

void ServiceMetrics::WriteRequests(PrometheusText &text) const
{
    text.Family("quellory_http_requests_total", "counter", "Requests answered, by route and status.");
    for (std::size_t route = 0; route < RouteCount; ++route) {
        // The bound is inclusive on purpose, as the last index is the "other" cell.
        for (std::size_t status = 0; status <= Statuses.size(); ++status) {
            const std::uint64_t count = AnswerCount(route, status);
            // Combinations that have not occurred get no sample, rather than writing all 8 * 7 =
            // 56 series from the start.
            if (count == 0)
                continue;
            const std::string statusText = status < Statuses.size() ? std::to_string(Statuses[status]) : "other";
            text.Sample("quellory_http_requests_total", {{"route", RouteLabel(Route(route))}, {"status", statusText}},
                        count);
        }
    }

    text.Family("quellory_http_request_duration_seconds", "histogram",
                "Time from a request head read whole to its response made.");
    // Prometheus wants cumulative buckets, each holding everything up to its bound, so this total
    // is not reset between buckets: counts of 3, 2 and 0 are written as 3, 5 and 5.
    std::uint64_t cumulative = 0;
    std::uint64_t handlingNanoseconds = 0;
    for (const RequestCounts &counts : m_requestCounts)
        handlingNanoseconds += counts.handlingNanoseconds.load(Relaxed);
    for (std::size_t bucket = 0; bucket <= HandlingBuckets.size(); ++bucket) {
        for (const RequestCounts &counts : m_requestCounts)
            cumulative += counts.handlingBuckets[bucket].load(Relaxed);
        const std::string bound = bucket < HandlingBuckets.size() ? PrometheusBound(HandlingBuckets[bucket]) : "+Inf";
        text.Sample("quellory_http_request_duration_seconds_bucket", {{"le", bound}}, cumulative);
    }
    text.Sample("quellory_http_request_duration_seconds_sum", {}, double(handlingNanoseconds) / 1e9);
    // The total after the +Inf bucket serves as the count, so the two agree even when requests are
    // counted meanwhile; reading the counters again could give another number.
    text.Sample("quellory_http_request_duration_seconds_count", {}, cumulative);
}

void ServiceMetrics::WriteConnections(PrometheusText &text) const
{
    // The count is signed and clamped at zero, because a negative value converted to unsigned
    // would show as a number near 2^64.
    text.Family("quellory_open_connections", "gauge", "Connections open now.");
    text.Sample("quellory_open_connections", {},
                std::uint64_t(std::max<std::int64_t>(0, m_openConnections.load(Relaxed))));

    text.Family("quellory_connections_closed_by_limit_total", "counter",
                "Connections refused or closed by a limit, named after the option that sets it.");
    for (const ConnectionLimitRow &row : ConnectionLimitLabels)
        text.Sample("quellory_connections_closed_by_limit_total", {{"limit", row.label}},
                    m_connectionLimits[std::size_t(row.limit)].load(Relaxed));
    // A head too large and a client over its rate are answered (431, 429) and counted among the answers.
    text.Sample("quellory_connections_closed_by_limit_total", {{"limit", LimitName(Limit::MaxHeadBytes)}},
                AnswersWithStatus(431));
    // The 429 and 431 samples repeat answers already in quellory_http_requests_total, so adding
    // the two families together would count them twice.
    text.Sample("quellory_connections_closed_by_limit_total", {{"limit", LimitName(Limit::RateLimit)}},
                AnswersWithStatus(429));
}

void ServiceMetrics::WriteData(PrometheusText &text) const
{
    // Held to the end of the method, so that all families here describe the same data; a SetData
    // call waits meanwhile.
    const quellory::MutexLock lock(m_dataMutex);
    text.Family("quellory_data_info", "gauge", "The data in use: its file and format.");
    text.Sample("quellory_data_info", {{"file", m_data.file}, {"format", m_data.format}}, std::uint64_t(1));
    text.Family("quellory_data_ranges", "gauge", "Address ranges in the data in use.");
    text.Sample("quellory_data_ranges", {}, std::uint64_t(m_data.ranges));
    text.Family("quellory_data_loaded_timestamp_seconds", "gauge", "When the data in use was loaded.");
    text.Sample("quellory_data_loaded_timestamp_seconds", {}, Seconds(m_data.loadedAt));
    // The build time is optional, and without one the heading is left out together with its
    // sample.
    if (m_data.builtAt) {
        text.Family(
            "quellory_data_build_timestamp_seconds", "gauge",
            "When the data in use was built: by its own metadata, or the file's time where its format has none.");
        text.Sample("quellory_data_build_timestamp_seconds", {}, Seconds(*m_data.builtAt));
    }
    // Without layers the two families below are left out, headings included. Anything added after
    // this return is skipped too.
    if (m_data.layers.empty())
        return;
    text.Family("quellory_layer_data_info", "gauge",
                "The other files the answers come from: the IPv6 file, the country file, a second detail file.");
    for (const DataFacts &layer : m_data.layers)
        text.Sample("quellory_layer_data_info",
                    {{"role", RoleLabel(layer.role)}, {"file", layer.file}, {"format", layer.format}},
                    std::uint64_t(1));
    text.Family("quellory_layer_data_build_timestamp_seconds", "gauge",
                "When each of the other files was built, as for the data in use.");
    // A second pass over the layers, because the text format wants the samples of one family
    // together under its heading. A layer without a build time gets no sample.
    for (const DataFacts &layer : m_data.layers)
        if (layer.builtAt)
            text.Sample("quellory_layer_data_build_timestamp_seconds", {{"role", RoleLabel(layer.role)}},
                        Seconds(*layer.builtAt));
}

// Builds the whole text anew for each call. When adding a metric, keep its samples directly after
// its Family call.
std::string ServiceMetrics::Exposition() const
{
    PrometheusText text;
    text.Family("quellory_build_info", "gauge", "The service's version.");
    text.Sample("quellory_build_info", {{"version", quellory::Version}}, std::uint64_t(1));
    WriteRequests(text);
    WriteConnections(text);

    text.Family("quellory_server_failures_total", "counter",
                "Failures on the service's side, by what failed: accepting a connection (accepting then "
                "pauses), reading a request, writing an answer, or a connection's work (the connection "
                "is closed). The service went on.");
    for (const ServerFailure failure : Failures)
        text.Sample("quellory_server_failures_total", {{"failure", FailureName(failure)}},
                    m_failures[std::size_t(failure)].load(Relaxed));

    text.Family("quellory_rate_limited_requests_total", "counter", "Requests answered 429, over their client's rate.");
    text.Sample("quellory_rate_limited_requests_total", {}, AnswersWithStatus(429));

    text.Family("quellory_data_reloads_total", "counter", "Reloads of the data, by outcome.");
    text.Sample("quellory_data_reloads_total", {{"outcome", "success"}}, m_reloadsSucceeded.load(Relaxed));
    text.Sample("quellory_data_reloads_total", {{"outcome", "failure"}}, m_reloadsFailed.load(Relaxed));

    WriteData(text);

    text.Family("quellory_draining", "gauge", "1 while a stop lets the requests under way finish.");
    text.Sample("quellory_draining", {}, std::uint64_t(m_draining.load(Relaxed)));
    return text.Text();
}

} // namespace service
