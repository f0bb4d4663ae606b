#include "clientaddress.h"
#include "dataage.h"
#include "datafacts.h"
#include "datafields.h"
#include "datafileset.h"
#include "httpserver.h"
#include "incidentepisodes.h"
#include "log.h"
#include "metricsroute.h"
#include "passedsocket.h"
#include "periodictask.h"
#include "placenames.h"
#include "reloadabledatabase.h"
#include "reloader.h"
#include "servermonitor.h"
#include "servicemetrics.h"
#include "serviceoptions.h"
#include "serviceroutes.h"
#include "signalwaiter.h"
#include "startlog.h"

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <malloc.h>
#include <optional>
#include <thread>

using namespace service;

namespace {

// How often ended episodes of refusals and failures are written.
constexpr std::chrono::seconds EpisodeCheck{1};

// How often the age of the data in use is looked at again after the start.
constexpr std::chrono::hours DataAgeCheck{24};

// The metrics listener's own limits: one scraper or two, never the service's load.
constexpr unsigned MetricsConnections = 16;

// Where to serve: on the socket that systemd passes, in place of --listen.
quellory::Result<ListenPlace> ChooseListenPlace(const ServiceOptions &options)
{
    const auto passed = TakePassedSocket();
    if (!passed)
        return quellory::Failure{passed.Why()};
    if (*passed)
        return ListenPlace{**passed};
    return ListenPlace{options.listen};
}

// The Chinese names of subdivisions, or none with a warning: the answers then keep the data's own.
SubdivisionNames ReadSubdivisionNames(Log &log)
{
    auto subdivisions = SubdivisionNames::Load(IsoSubdivisionsFile, IsoSubdivisionsChinese);
    if (subdivisions)
        return std::move(subdivisions).Value();
    log.Write(LogLevel::Warning, "subdivisions keep the data's own names", {{"reason", subdivisions.Why()}});
    return {};
}

// The service's server, and the metrics' own where they have an address of their own.
struct Servers
{
    std::unique_ptr<HttpServer> service;
    std::unique_ptr<HttpServer> metrics;
};

quellory::Result<Servers> Listen(const ServiceOptions &options, const ListenPlace &place, const ServiceRoutes &routes,
                                 ServerEvents &monitor, const ServiceMetrics &metrics, ServerEvents &metricsEvents)
{
    Servers servers;
    auto service = HttpServer::Start(
        place, options.limits, options.threads,
        [&routes](const ServiceRequest &request) { return routes.Respond(request); },
        [&options](const std::string &peer) { return ConnectionClientKey(peer, options.trustedProxies); }, monitor);
    if (!service)
        return std::move(service).TakeFailure();
    servers.service = std::move(service).Value();
    if (options.metricsPlace != MetricsPlace::OwnAddress)
        return servers;
    ServerLimits limits = options.limits;
    limits.maxConnections = MetricsConnections;
    limits.maxConnectionsPerClient = MetricsConnections;
    auto scrapes = HttpServer::Start(
        options.metricsAddress, limits, 1,
        [&metrics](const ServiceRequest &request) { return MetricsResponse(request, metrics); },
        [](const std::string &) { return std::string(); }, metricsEvents);
    if (!scrapes)
        return std::move(scrapes).TakeFailure();
    servers.metrics = std::move(scrapes).Value();
    return servers;
}

// What serving needs beside the servers, all of it living as long as main().
struct Serving
{
    const ServiceOptions &options;
    ReloadableDatabase &database;
    ServiceMetrics &metrics;
    IncidentEpisodes &episodes;
    std::atomic<bool> &stopping;
    Log &log;
};

// Serves until a stop has drained the connections: the data read again on SIGHUP, a drain on SIGTERM
// or SIGINT, or when idle for as long as asked. Gives the exit status.
int Serve(Servers &servers, const Serving &serving)
{
    const ServiceOptions &options = serving.options;
    Log &log = serving.log;
    ServiceMetrics &metrics = serving.metrics;
    ReloadableDatabase &database = serving.database;
    const auto warnOfOldData = [&] {
        if (options.dataMaxAge)
            WarnOfOldData(log, database.Facts(), std::chrono::system_clock::now(), *options.dataMaxAge);
    };
    warnOfOldData();
    const PeriodicTask dataAge(DataAgeCheck, warnOfOldData);

    HttpServer &server = *servers.service;
    if (options.exitWhenIdle) {
        server.StopWhenIdle(*options.exitWhenIdle, [&] {
            serving.stopping = true;
            metrics.SetDraining();
            log.Write(LogLevel::Info, "stopping: no connection for the idle time",
                      {{LimitName(Limit::ExitWhenIdle), std::chrono::duration<double>(*options.exitWhenIdle).count()}});
        });
    }
    Reloader reloader([&] {
        if (const auto reloaded = database.Reload(options.data, options.maxDataBytes); !reloaded) {
            metrics.CountReload(false);
            log.Write(LogLevel::Error, "reload failed, the data in use stays", {{"reason", reloaded.Why()}});
            return;
        }
        // The data before is freed by now, unless a request still held it: its pages go back to the
        // system rather than wait in the heap for a reload that may never come.
        malloc_trim(0);
        metrics.CountReload(true);
        metrics.SetData(database.Facts());
        log.Write(LogLevel::Info, "reloaded", DataFields(database.Facts(), std::chrono::system_clock::now()));
    });
    IncidentEpisodes &episodes = serving.episodes;
    const PeriodicTask episodeEnds(EpisodeCheck,
                                   [&episodes] { episodes.WriteEnded(std::chrono::steady_clock::now()); });
    std::jthread metricsThread;
    if (servers.metrics)
        metricsThread = std::jthread([&servers] { servers.metrics->Run(); });
    const SignalWaiter signals(
        [&] {
            if (!serving.stopping.exchange(true)) {
                metrics.SetDraining();
                log.Write(LogLevel::Info, "stopping: the requests under way may finish",
                          {{LimitName(Limit::DrainTimeout),
                            std::chrono::duration<double>(options.limits.drainTimeout).count()}});
            }
            server.Stop();
        },
        [&reloader] { reloader.Request(); });

    const std::size_t cut = server.Run();
    // The scrapes may go on through the drain, and end with it.
    if (servers.metrics)
        servers.metrics->Stop();
    episodes.WriteAll();
    const bool reloading = reloader.StopWithoutWaiting();
    if (reloading)
        log.Write(LogLevel::Warning, "the reload under way is left unfinished");
    log.Write(cut == 0 ? LogLevel::Info : LogLevel::Warning, "stopped", {{"connections_cut", std::int64_t(cut)}});
    // A reload may load for long yet: the process ends now, without destroying what it reads.
    if (reloading) {
        std::cout.flush();
        std::_Exit(0);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Before any thread starts, so that every thread inherits the mask and only the waiter takes them.
    BlockServiceSignals();
    const auto parsed = ParseServiceOptions(argc, argv);
    if (!parsed)
        return parsed.Error().exitStatus;
    const ServiceOptions &options = *parsed;
    Log log(std::cerr, options.logFormat);

    const auto listenPlace =
        options.checkData ? quellory::Result<ListenPlace>(options.listen) : ChooseListenPlace(options);
    if (!listenPlace) {
        log.Write(LogLevel::Error, "cannot serve", {{"reason", listenPlace.Why()}});
        return 1;
    }
    const PlaceNames placeNames(ReadSubdivisionNames(log));
    // Layered data compares countries by the codes registries file them under, which the names know
    // for any data's words.
    const LayeredSource::CountryCodeOf codeOf = [&placeNames](const SourceRecord &record) {
        return placeNames.RegistryCode(record);
    };
    const DataFiles files = options.checkData ? DataFiles(*options.checkData) : options.data;
    auto loaded = LoadDataFiles(files, options.maxDataBytes, codeOf);
    if (!loaded) {
        log.Write(LogLevel::Error, "cannot load the data", {{"reason", loaded.Why()}});
        return 1;
    }
    LoadedData &data = *loaded;
    if (options.checkData) {
        Log(std::cout, options.logFormat)
            .Write(LogLevel::Info, "the data can be used", DataFields(data.facts, std::chrono::system_clock::now()));
        return 0;
    }
    ServiceMetrics metrics;
    metrics.SetData(data.facts);
    ReloadableDatabase database(std::move(data.source), data.facts, codeOf);
    // Reading the names' JSON leaves about a megabyte freed inside the heap: give it back before serving.
    malloc_trim(0);
    IncidentEpisodes episodes(log);
    std::atomic<bool> stopping = false;
    const bool metricsWithTheService = options.metricsPlace == MetricsPlace::WithTheService;
    const ServiceRoutes routes(database, placeNames,
                               {options.trustedProxies, options.packageUrl, options.rateLimit,
                                options.logQueries ? &log : nullptr, &episodes, &stopping,
                                metricsWithTheService ? &metrics : nullptr, options.dataCredit});
    ServerMonitor monitor(metrics, episodes);
    // Scrapes are not counted among the requests that the service answers.
    ServerEvents metricsEvents;
    auto servers = Listen(options, *listenPlace, routes, monitor, metrics, metricsEvents);
    if (!servers) {
        log.Write(LogLevel::Error, "cannot serve", {{"reason", servers.Why()}});
        return 1;
    }
    const std::string listening = servers->service->ListeningAddress();
    const std::string metricsAt = servers->metrics        ? servers->metrics->ListeningAddress()
                                  : metricsWithTheService ? listening
                                                          : "off";
    // Tests and scripts learn the ports from these lines.
    std::cout << "listening on " << listening << std::endl;
    if (servers->metrics)
        std::cout << "metrics on " << metricsAt << std::endl;
    LogStart(log, options, listening, std::holds_alternative<PassedSocket>(*listenPlace), metricsAt, database.Facts());
    try {
        return Serve(*servers, {options, database, metrics, episodes, stopping, log});
    } catch (const std::exception &error) {
        // A thread that cannot be started, say.
        log.Write(LogLevel::Error, "cannot serve", {{"reason", std::string(error.what())}});
        return 1;
    }
}
