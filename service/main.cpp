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

    // A socket that systemd passes is served on in place of --listen.
    ListenPlace listenPlace = options.listen;
    if (!options.checkData) {
        const auto passed = TakePassedSocket();
        if (!passed) {
            log.Write(LogLevel::Error, "cannot serve", {{"reason", passed.Why()}});
            return 1;
        }
        if (*passed)
            listenPlace = **passed;
    }

    auto subdivisions = SubdivisionNames::Load(IsoSubdivisionsFile, IsoSubdivisionsChinese);
    if (!subdivisions) {
        log.Write(LogLevel::Warning, "subdivisions keep the data's own names", {{"reason", subdivisions.Why()}});
        subdivisions = SubdivisionNames{};
    }
    const PlaceNames placeNames(std::move(subdivisions).Value());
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
    try {
        HttpServer server(
            listenPlace, options.limits, options.threads,
            [&routes](const ServiceRequest &request) { return routes.Answer(request); },
            [&options](const std::string &peer) { return ConnectionClientKey(peer, options.trustedProxies); }, monitor);
        std::optional<HttpServer> metricsServer;
        if (options.metricsPlace == MetricsPlace::OwnAddress) {
            ServerLimits limits = options.limits;
            limits.maxConnections = MetricsConnections;
            limits.maxConnectionsPerClient = MetricsConnections;
            metricsServer.emplace(
                options.metricsAddress, limits, 1,
                [&metrics](const ServiceRequest &request) { return MetricsAnswer(request, metrics); },
                [](const std::string &) { return std::string(); }, metricsEvents);
        }
        const std::string listening = server.ListeningAddress();
        const std::string metricsAt = metricsServer           ? metricsServer->ListeningAddress()
                                      : metricsWithTheService ? listening
                                                              : "off";
        // Tests and scripts learn the ports from these lines.
        std::cout << "listening on " << listening << std::endl;
        if (metricsServer)
            std::cout << "metrics on " << metricsAt << std::endl;
        LogStart(log, options, listening, std::holds_alternative<PassedSocket>(listenPlace), metricsAt,
                 database.Facts());
        const auto warnOfOldData = [&] {
            if (options.dataMaxAge)
                WarnOfOldData(log, database.Facts(), std::chrono::system_clock::now(), *options.dataMaxAge);
        };
        warnOfOldData();
        const PeriodicTask dataAge(DataAgeCheck, warnOfOldData);

        if (options.exitWhenIdle) {
            server.StopWhenIdle(*options.exitWhenIdle, [&] {
                stopping = true;
                metrics.SetDraining();
                log.Write(
                    LogLevel::Info, "stopping: no connection for the idle time",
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
        const PeriodicTask episodeEnds(EpisodeCheck,
                                       [&episodes] { episodes.WriteEnded(std::chrono::steady_clock::now()); });
        std::jthread metricsThread;
        if (metricsServer)
            metricsThread = std::jthread([&metricsServer] { metricsServer->Run(); });
        const SignalWaiter signals(
            [&] {
                if (!stopping.exchange(true)) {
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
        if (metricsServer)
            metricsServer->Stop();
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
    } catch (const std::exception &error) {
        log.Write(LogLevel::Error, "cannot serve", {{"reason", std::string(error.what())}});
        return 1;
    }
    return 0;
}
