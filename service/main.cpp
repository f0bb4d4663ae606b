#include "clientaddress.h"
#include "countrycodes.h"
#include "httpserver.h"
#include "reloadabledatabase.h"
#include "reloader.h"
#include "serviceoptions.h"
#include "serviceroutes.h"

#include <chrono>
#include <iostream>

using namespace service;

int main(int argc, char **argv)
{
    auto parsed = ParseServiceOptions(argc, argv);
    if (const int *exitStatus = std::get_if<int>(&parsed))
        return *exitStatus;
    const ServiceOptions &options = std::get<ServiceOptions>(parsed);

    const auto loadStart = std::chrono::steady_clock::now();
    auto loaded = RegionDatabase::Load(options.dataFile, options.maxDataBytes);
    if (const std::string *message = std::get_if<std::string>(&loaded)) {
        std::cerr << *message << std::endl;
        return 1;
    }
    const std::size_t blockCount = std::get<RegionDatabase>(loaded).BlockCount();
    ReloadableDatabase database(std::move(std::get<RegionDatabase>(loaded)));
    const CountryCodes countryCodes;
    const auto loadTime =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - loadStart);
    const ServiceRoutes routes(
        database, countryCodes,
        {options.trustedProxies, options.packageUrl, options.rateLimit, options.logQueries ? &std::cerr : nullptr});
    try {
        HttpServer server(
            options.listenHost, options.listenPort, options.limits, options.threads,
            [&routes](const ServiceRequest &request) { return routes.Answer(request); },
            [&options](const std::string &peer) { return ConnectionClientKey(peer, options.trustedProxies); });
        // Tests and scripts learn the port from this line.
        std::cout << "listening on " << server.ListeningAddress() << std::endl;
        std::cerr << "loaded " << blockCount << " address ranges from " << options.dataFile.string() << " in "
                  << loadTime.count() << " ms" << std::endl;
        Reloader reloader([&] {
            if (database.Reload(options.dataFile, options.maxDataBytes))
                std::cerr << "reloaded " << options.dataFile.string() << std::endl;
        });
        server.Run([&reloader] { reloader.Request(); });
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
