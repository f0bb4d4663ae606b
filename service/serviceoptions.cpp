/*
 * Turns the command line into ServiceOptions, or into the status to end with. Options that need no
 * conversion are read straight into ServiceOptions; the others land in GivenOptions as text,
 * numbers or seconds, and OptionsFrom converts them once the parse has succeeded. CLI11 keeps
 * references to both objects, so they must stay in place until then. Its checks run during the
 * parse, which is why OptionsFrom can use the converted values without testing them again.
 * Defaults are filled in before the options are declared, since the help text captures them at
 * that point.
 */
#include "serviceoptions.h"

#include "dataage.h"
#include "datachoice.h"
#include "ipv4address.h"
#include "productversion.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace service {

namespace {

// "ADDRESS:PORT", an IPv6 address in brackets; the address itself is checked when the service binds.
std::optional<ListenAddress> ParseListenAddress(std::string_view text)
{
    // The last colon parts host from port, since an IPv6 host has colons of its own: "[::1]:8080"
    // gives the host "::1" and port 8080.
    const std::size_t colon = text.rfind(':');
    // A colon at the start would leave an empty host, on which front() and back() below are
    // undefined.
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    // "[]" keeps its brackets, so that an empty host never comes out of here.
    if (host.front() == '[' && host.back() == ']' && host.size() > 2)
        host = host.substr(1, host.size() - 2);
    const std::string_view portText = text.substr(colon + 1);
    // One to five digits and nothing else, so that stoul can neither throw nor accept a sign or
    // leading blanks.
    if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const unsigned long port = std::stoul(std::string(portText));
    // Five digits can still be too many: "70000" gets this far, and would wrap around in the
    // uint16_t.
    if (port > 65535)
        return std::nullopt;
    return ListenAddress{std::string(host), std::uint16_t(port)};
}

// Adds an option in seconds, fractions allowed so that tests can wait less, for a time kept in milliseconds.
void AddSecondsOption(CLI::App &app, const std::string &name, double &seconds, const std::string &description)
{
    // The variable must already hold its default, which is captured here. The lower bound of 0.01
    // becomes 10 ms, so a given time never rounds to zero.
    app.add_option(name, seconds, description)->capture_default_str()->check(CLI::Range(0.01, 86400.0));
}

// Rounds to the nearest millisecond rather than cutting off: 0.25 gives 250 ms, and 0.0158 gives
// 16 ms.
std::chrono::milliseconds Milliseconds(double seconds)
{
    return std::chrono::round<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
}

// What the command line gives in its own words, before it is made into ServiceOptions; the options
// that need no conversion are read into ServiceOptions straight away.
struct GivenOptions
{
    // Takes the defaults from ServiceOptions, so that they are stated in one place. The three
    // times set here have no initialiser of their own.
    explicit GivenOptions(const ServiceOptions &options)
        : listen(options.listen.host + ':' + std::to_string(options.listen.port)),
          headSeconds(std::chrono::duration<double>(options.limits.headTimeout).count()),
          idleSeconds(std::chrono::duration<double>(options.limits.idleTimeout).count()),
          drainSeconds(std::chrono::duration<double>(options.limits.drainTimeout).count())
    {
    }

    std::string listen;
    // Empty when not given, which leaves the metrics where ServiceOptions puts them.
    std::string metricsListen;
    std::vector<std::string> trustedProxies;
    std::string logFormat = "text";
    DataOption data{QUELLORY_SERVICE_DATA_FILE};
    // Kept to ask after the parse whether the option was named: the file alone cannot tell, as a
    // user may name the default one. The option belongs to the CLI::App, which must outlive this
    // pointer's use.
    const CLI::Option *dataOption = nullptr;
    std::string ipv6Data;
    DataOption countryData{QUELLORY_SERVICE_COUNTRY_DATA_FILE};
    const CLI::Option *countryDataOption = nullptr;
    std::string secondData;
    unsigned dataMaxAge = unsigned(DefaultDataMaxAge.count());
    std::string dataCredit = "none";
    std::string countryDataCredit = "nro";
    double headSeconds;
    double idleSeconds;
    double drainSeconds;
    // 0 means not given; the option's range keeps a user from entering it.
    double idleExitSeconds = 0;
};

void DeclareServingOptions(CLI::App &app, ServiceOptions &options, GivenOptions &given)
{
    // A check returns an empty string to accept a value and the error text to refuse it. It sees
    // the values given, not the default.
    app.add_option("--listen", given.listen,
                   "ADDRESS:PORT to listen on; port 0 takes any free port. A socket that systemd passes "
                   "(socket activation) is served on instead")
        ->capture_default_str()
        ->check([](const std::string &text) {
            return ParseListenAddress(text) ? std::string() : "not ADDRESS:PORT: " + text;
        });
    // "off" is let through beside the addresses, so OptionsFrom has to test for it before it
    // parses one.
    app.add_option("--metrics-listen", given.metricsListen,
                   "ADDRESS:PORT to serve /metrics on instead of the service's own address, or off")
        ->check([](const std::string &text) {
            return text == "off" || ParseListenAddress(text) ? std::string() : "not ADDRESS:PORT or off: " + text;
        });
    app.add_option("--trusted-proxy", given.trustedProxies,
                   "IPv4 address of a proxy whose X-Forwarded-For the address echo believes; may be repeated")
        ->check([](const std::string &text) {
            return ParseIpv4(text) ? std::string() : "not a dotted IPv4 address: " + text;
        });
    app.add_option("--threads", options.threads, "number of threads that serve requests")
        ->capture_default_str()
        ->check(CLI::Range(1, 64));
    app.add_option("--package-url", options.packageUrl, "where the update page links the desktop package")
        ->capture_default_str();
    app.add_flag("--log-queries", options.logQueries,
                 "write each address looked up to standard error; none is written otherwise");
    app.add_option("--log-format", given.logFormat, "text, or json for one JSON object a line")
        ->capture_default_str()
        ->check(CLI::IsMember({"text", "json"}));
}

void DeclareDataOptions(CLI::App &app, ServiceOptions &options, GivenOptions &given)
{
    // The pointer is stored because OptionsFrom needs the option's count, and not just its value.
    given.dataOption =
        app.add_option("--data", given.data.file,
                       "the data file the answers name places and operators from (ip2region, MaxMind DB, ipdb or "
                       "xdb); reloaded on SIGHUP. A file named here answers alone unless --country-data is named too")
            ->capture_default_str();
    app.add_option("--ipv6-data", given.ipv6Data,
                   "a data file that answers IPv6 addresses in --data's place, for data published as a file for "
                   "each family: ip2region_v4.xdb as --data, ip2region_v6.xdb here. Reloaded on SIGHUP");
    given.countryDataOption =
        app.add_option("--country-data", given.countryData.file,
                       "a registry-based country file (any of the formats): where it has the address its country "
                       "holds, and the names of --data only where --data agrees; none for none. Reloaded on "
                       "SIGHUP. The default layers only the default --data, and is left out when not installed")
            ->capture_default_str();
    app.add_option("--second-data", given.secondData,
                   "a second detail file, asked for the names where --data disagrees with --country-data; "
                   "reloaded on SIGHUP");
    app.add_option("--check-data", options.checkData,
                   "load this data file as --data would, say what it holds on standard output and end: 0 when it "
                   "can be used, 1 when not; nothing is served");
    app.add_option("--data-max-age", given.dataMaxAge,
                   "days after its build that a data file counts as old: the log warns at start, and once a day "
                   "after, while any file in use is older; 0 for never")
        ->capture_default_str()
        ->check(CLI::Range(0u, 36500u));
    // The upper bound is 1 TiB; the shift is done in std::size_t because an int would overflow.
    app.add_option(LimitOption(Limit::MaxDataBytes), options.maxDataBytes,
                   "largest data file that is read, at start and on SIGHUP; a larger one is refused")
        ->capture_default_str()
        ->check(CLI::Range(std::size_t{8}, std::size_t{1} << 40));
    app.add_option("--data-credit", given.dataCredit,
                   "whom the pages credit for --data: db-ip (its Lite data's licence asks for a link) or none")
        ->capture_default_str()
        ->check(CLI::IsMember({"none", "db-ip"}));
    app.add_option("--country-data-credit", given.countryDataCredit,
                   "whom the pages credit for --country-data, while one is in use: nro (the registries' data "
                   "asks for attribution to the NRO) or none")
        ->capture_default_str()
        ->check(CLI::IsMember({"none", "nro"}));
}

void DeclareLimitOptions(CLI::App &app, ServiceOptions &options, GivenOptions &given)
{
    // A reference and not a copy: CLI11 writes the values through it during the parse, and they
    // have to arrive in options.
    ServerLimits &limits = options.limits;
    // Beast holds a field's value in at most 65,535 bytes, and throws on a longer one: a head within
    // this bound cannot hold one.
    app.add_option(LimitOption(Limit::MaxHeadBytes), limits.headBytes,
                   "longest request head; a longer one is answered 431")
        ->capture_default_str()
        ->check(CLI::Range(1024, 65535));
    AddSecondsOption(app, LimitOption(Limit::HeadTimeout), given.headSeconds,
                     "seconds a request head may take from its first byte (a new connection's opening)");
    AddSecondsOption(app, LimitOption(Limit::IdleTimeout), given.idleSeconds,
                     "seconds a kept-alive connection may wait for its next request");
    AddSecondsOption(app, LimitOption(Limit::DrainTimeout), given.drainSeconds,
                     "seconds the requests under way may take to finish after SIGTERM or SIGINT");
    // Shows no default, since the 0 it starts from means never and lies outside the accepted
    // range.
    app.add_option(LimitOption(Limit::ExitWhenIdle), given.idleExitSeconds,
                   "seconds with no connection open after which the service ends, as on SIGTERM; for a service "
                   "that its socket starts again. Never when not given")
        ->check(CLI::Range(0.01, 86400.0));
    app.add_option(LimitOption(Limit::MaxConnections), limits.maxConnections,
                   "connections open at once; at the cap, the one idle longest makes room for a new one")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000000));
    app.add_option(LimitOption(Limit::MaxConnectionsPerClient), limits.maxConnectionsPerClient,
                   "connections open at once from one client (a trusted proxy counts for none); one more is closed")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000000));
    // A validator of its own, because the accepted values have a gap: 0 turns the limit off,
    // 0.0005 is refused, and 0.001 is the slowest rate. RateLimiter divides 1 by the rate, so the
    // slowest gives one token in 1,000 s.
    app.add_option(LimitOption(Limit::RateLimit), options.rateLimit.perSecond,
                   "requests a second for each client, keyed by the address /ip.asp answers; 0 for no limit")
        ->capture_default_str()
        ->check(CLI::Validator(
            [](const std::string &text) {
                char *end = nullptr;
                // strtod reads as far as it can and leaves end there: for "5x" it returns 5 with
                // end at the "x".
                const double rate = std::strtod(text.c_str(), &end);
                // Empty text needs its own test: strtod gives 0 for it with end at the terminator,
                // which would pass as no limit.
                if (text.empty() || *end != '\0')
                    return "Value " + text + " is not a number";
                // "nan" and "inf" do parse as numbers, but fail these comparisons and are refused.
                return rate == 0 || (rate >= SlowestRate && rate <= FastestRate)
                           ? std::string()
                           : "Value " + text + " not 0 nor in range 0.001 to 1000000";
            },
            "0 OR FLOAT in [0.001 - 1000000]"));
    // At least 1, since with a burst of 0 RateLimiter would refuse every request. At most
    // LargestBurst, which at the slowest rate makes 1,000,000 times 1,000 s, or 10^18 ns, still
    // within 64 bits.
    app.add_option(LimitOption(Limit::RateBurst), options.rateLimit.burst,
                   "requests a client may send at once within its rate")
        ->capture_default_str()
        ->check(CLI::Range(1u, LargestBurst));
}

// The options made of what was given, each already checked as it was read; or status 2 for the one
// rule that spans two options.
quellory::Result<ServiceOptions, NotStarting> OptionsFrom(ServiceOptions options, GivenOptions given)
{
    // Both flags are set before ChooseDataFiles, which is given them along with the files.
    given.data.named = given.dataOption->count() > 0;
    given.countryData.named = given.countryDataOption->count() > 0;
    DataChoice chosen = ChooseDataFiles(given.data, given.countryData);
    options.data = std::move(chosen.files);
    options.missingCountryData = std::move(chosen.missingCountry);
    if (!given.ipv6Data.empty())
        options.data.ipv6Detail = given.ipv6Data;
    // 0 is not copied, so options.dataMaxAge then stays as ServiceOptions starts it.
    if (given.dataMaxAge > 0)
        options.dataMaxAge = std::chrono::days(given.dataMaxAge);
    if (!given.secondData.empty()) {
        // Tests the country file that was chosen, not whether its option was named, so this has to
        // come after ChooseDataFiles. The default country file will do, when it is the one chosen.
        if (!options.data.country) {
            std::cerr << "--second-data: serves only beside --country-data\n";
            return NotStarting{2};
        }
        options.data.secondDetail = given.secondData;
    }
    // "nro" is the default credit, so the pages would name the NRO with no country file in use if
    // the file were not tested too.
    options.dataCredit = {.dbIp = given.dataCredit == "db-ip",
                          .nro = options.data.country && given.countryDataCredit == "nro"};
    // The check has passed any address that was given; the default skips the check, so
    // ServiceOptions must start with a host and port that parse.
    options.listen = *ParseListenAddress(given.listen);
    options.limits.headTimeout = Milliseconds(given.headSeconds);
    options.limits.idleTimeout = Milliseconds(given.idleSeconds);
    options.limits.drainTimeout = Milliseconds(given.drainSeconds);
    if (given.idleExitSeconds > 0)
        options.exitWhenIdle = Milliseconds(given.idleExitSeconds);
    // "off" comes first because it is no address, and parsing it would give an empty optional to
    // dereference.
    if (given.metricsListen == "off") {
        options.metricsPlace = MetricsPlace::Off;
    } else if (!given.metricsListen.empty()) {
        options.metricsPlace = MetricsPlace::OwnAddress;
        options.metricsAddress = *ParseListenAddress(given.metricsListen);
    }
    // The option's check admits just "text" and "json", so whatever is not "json" is text.
    options.logFormat = given.logFormat == "json" ? LogFormat::Json : LogFormat::Text;
    for (const std::string &proxy : given.trustedProxies)
        options.trustedProxies.push_back(*ParseIpv4(proxy));
    return options;
}

} // namespace

// Gives the options to serve with, or NotStarting with the status to end with: 0 when the help was
// asked for, 2 for a command line that cannot be used. Messages have been printed by then.
quellory::Result<ServiceOptions, NotStarting> ParseServiceOptions(int argc, char **argv)
{
    ServiceOptions options;
    // Set before the options are declared, so that the help shows this address as the default of
    // --package-url.
    options.packageUrl = "http://www.quellory.com/download/quellory-" + std::string(quellory::Version) + ".tar.gz";
    // Copies defaults out of options, so it is made before the parse can change them.
    GivenOptions given(options);

    CLI::App app{"Quellory's web service: the geolocation answers, the address echo and the update page."};
    // A later option overrides an earlier one, as in a unit file's ExecStart followed by its extra options.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // An option copies the app's option defaults when it is added, so these calls must follow the
    // policy set above.
    DeclareServingOptions(app, options, given);
    DeclareDataOptions(app, options, given);
    DeclareLimitOptions(app, options, given);
    // A command line it cannot use: one line and status 2, as with the desktop program, rather than
    // CLI11's second line and its own status for each kind of error.
    app.failure_message([](const CLI::App *, const CLI::Error &error) { return std::string(error.what()) + '\n'; });
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        // A request for help arrives as an exception too. exit() prints the help or the error and
        // returns CLI11's own status, which is 0 for help; other values are folded into 2.
        return NotStarting{app.exit(error) == 0 ? 0 : 2};
    }
    // app is still alive here, as it must be: OptionsFrom reads the option pointers that given
    // carries.
    return OptionsFrom(std::move(options), std::move(given));
}

} // namespace service
