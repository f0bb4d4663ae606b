#include "databasefile.h"
#include "httpbytes.h"
#include "loaddriver.h"
#include "nginxprocess.h"
#include "onecountrydata.h"
#include "rawhttpclient.h"
#include "serviceprocess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace {

// nginx takes each client address to one instance by a hash ring that the instances' random ports
// place: with 4 clients, all of them fell to one instance about one run in eight. With 16, both
// instances get some but about one run in 30,000.
constexpr unsigned Clients = 16;
constexpr std::size_t PerPhase = 300;
constexpr std::size_t MaxRequests = 100'000;
// Status 77 tells CTest the test was skipped.
constexpr int Skipped = 77;

std::string LookupRequest(std::size_t index)
{
    return Get("/service/getIpInfo.php?ip=198.51.100." + std::to_string(index % 256));
}

// The nginx example that ships with the service, pointed at the instances the test started.
std::string UpstreamExample(std::uint16_t firstPort, std::uint16_t secondPort)
{
    std::ostringstream read;
    read << std::ifstream(QUELLORY_NGINX_EXAMPLE).rdbuf();
    std::string text = read.str();
    const std::pair<std::string, std::string> replacements[] = {
        {"127.0.0.1:8081", "127.0.0.1:" + std::to_string(firstPort)},
        {"127.0.0.1:8082", "127.0.0.1:" + std::to_string(secondPort)},
        {"listen 127.0.0.1:8080", "listen 127.0.0.1:NGINX_PORT"}};
    for (const auto &[from, to] : replacements) {
        const std::size_t at = text.find(from);
        if (at == std::string::npos)
            throw std::runtime_error("the nginx example has no " + from);
        text.replace(at, from.size(), to);
    }
    return text;
}

std::vector<std::string> InstanceOptions(const std::filesystem::path &data)
{
    // Behind nginx every client is 127.0.0.1 here, so the rate limit would count them all as one.
    return {"--data", data.string(), "--trusted-proxy", "127.0.0.1", "--rate-limit", "0"};
}

// An instance with this data on the port another one had.
std::unique_ptr<ServiceProcess> InstanceOn(const std::filesystem::path &data, std::uint16_t port)
{
    std::vector<std::string> options = InstanceOptions(data);
    options.insert(options.end(), {"--listen", "127.0.0.1:" + std::to_string(port)});
    return std::make_unique<ServiceProcess>(options);
}

// Whether nginx gets an answer from the instance with this country, asking up to a minute. Each
// client goes to one instance: the attempts come from addresses in turn.
bool AnswersAgain(std::uint16_t nginxPort, const std::string &country)
{
    for (int attempt = 0; attempt < 3000; ++attempt) {
        const std::string from = "127.0.1." + std::to_string(1 + attempt % 250);
        RawHttpClient client(nginxPort, from.c_str());
        client.Send(LookupRequest(std::size_t(attempt)));
        if (CountryNamed(client.Receive().body) == country)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(FailoverBehindNginx, TheSurvivorAnswersWhileOneInstanceIsKilledAndTheRestartedOneTakesTrafficAgain)
{
    ScratchFolder folder;
    const auto alphaData = folder.Write("alpha.db", OneCountryFile("Alpha"));
    const auto betaData = folder.Write("beta.db", OneCountryFile("Beta"));
    auto alpha = std::make_unique<ServiceProcess>(InstanceOptions(alphaData));
    ServiceProcess beta(InstanceOptions(betaData));
    const std::uint16_t alphaPort = alpha->Port();
    NginxProcess nginx(UpstreamExample(alphaPort, beta.Port()));

    LoadDriver load(nginx.Port(), Clients, LookupRequest, MaxRequests);
    load.WaitForOutcomes(PerPhase);
    alpha->Signal(SIGKILL);
    alpha->WaitForExit();
    load.MarkEvent();
    load.WaitForOutcomes(PerPhase);
    const std::vector<LoadOutcome> outcomes = load.Stop();

    std::map<std::string, std::size_t> beforeByCountry;
    std::size_t failedBefore = 0;
    std::size_t after = 0;
    for (const LoadOutcome &outcome : outcomes) {
        const bool ok = outcome.answered && outcome.head.starts_with("HTTP/1.1 200 OK\r\n");
        if (outcome.phase == 0) {
            failedBefore += !ok;
            ++beforeByCountry[ok ? CountryNamed(outcome.body) : "failed"];
        } else {
            // Sent once the instance was dead: nginx must have taken each to the survivor.
            ASSERT_TRUE(ok) << outcome.head;
            ASSERT_EQ(CountryNamed(outcome.body), "Beta");
            ++after;
        }
    }
    std::cout << "before the kill: " << beforeByCountry["Alpha"] << " answered by the killed instance, "
              << beforeByCountry["Beta"] << " by the survivor, " << failedBefore << " failed; after it: " << after
              << " answered by the survivor\n";
    // Both took traffic before the kill; only those the killed one held then, one a client at most, failed.
    EXPECT_GT(beforeByCountry["Alpha"], 0u);
    EXPECT_GT(beforeByCountry["Beta"], 0u);
    EXPECT_LE(failedBefore, Clients);
    EXPECT_GE(after, PerPhase);

    alpha = InstanceOn(alphaData, alphaPort);
    EXPECT_TRUE(AnswersAgain(nginx.Port(), "Alpha"));
    EXPECT_EQ(alpha->Stop(), 0);
    EXPECT_EQ(beta.Stop(), 0);
}

// A rolling restart: each instance in turn is stopped as a deploy stops it, with SIGTERM, ends by
// itself once it has answered what it held, and comes back on its port. No request fails.
TEST(RollingRestartBehindNginx, LosesNoRequest)
{
    ScratchFolder folder;
    const auto alphaData = folder.Write("alpha.db", OneCountryFile("Alpha"));
    const auto betaData = folder.Write("beta.db", OneCountryFile("Beta"));
    std::unique_ptr<ServiceProcess> instances[] = {std::make_unique<ServiceProcess>(InstanceOptions(alphaData)),
                                                   std::make_unique<ServiceProcess>(InstanceOptions(betaData))};
    const std::filesystem::path data[] = {alphaData, betaData};
    const char *countries[] = {"Alpha", "Beta"};
    NginxProcess nginx(UpstreamExample(instances[0]->Port(), instances[1]->Port()));

    LoadDriver load(nginx.Port(), Clients, LookupRequest, MaxRequests);
    load.WaitForOutcomes(PerPhase);
    for (int i = 0; i < 2; ++i) {
        const std::uint16_t port = instances[i]->Port();
        EXPECT_EQ(instances[i]->Stop(), 0);
        // It ended because all it held was done, not at the end of its drain time.
        EXPECT_NE(instances[i]->LogAfterExit().find(" info stopped connections_cut=0\n"), std::string::npos);
        load.MarkEvent();
        load.WaitForOutcomes(PerPhase);
        instances[i] = InstanceOn(data[i], port);
        EXPECT_TRUE(AnswersAgain(nginx.Port(), countries[i]));
        load.MarkEvent();
        load.WaitForOutcomes(PerPhase);
    }
    const std::vector<LoadOutcome> outcomes = load.Stop();

    std::map<std::string, std::size_t> byCountry;
    for (const LoadOutcome &outcome : outcomes) {
        ASSERT_TRUE(outcome.answered) << "phase " << outcome.phase;
        ASSERT_TRUE(outcome.head.starts_with("HTTP/1.1 200 OK\r\n")) << "phase " << outcome.phase << outcome.head;
        ++byCountry[CountryNamed(outcome.body)];
    }
    std::cout << outcomes.size() << " requests through two rolling restarts: " << byCountry["Alpha"]
              << " answered by Alpha, " << byCountry["Beta"] << " by Beta, none failed\n";
    EXPECT_GT(byCountry["Alpha"], 0u);
    EXPECT_GT(byCountry["Beta"], 0u);
    EXPECT_EQ(outcomes.size(), byCountry["Alpha"] + byCountry["Beta"]);
}

// Each client goes to one instance, so it meets one instance's rate limit however many run; when
// that instance stops, the next one answers it.
TEST(OneClientBehindNginx, MeetsOneInstancesRateLimitAndIsAnsweredOnWhenItsInstanceStops)
{
    ScratchFolder folder;
    constexpr unsigned Rate = 20;
    constexpr unsigned Burst = 40;
    const auto limited = [&](const char *country) {
        std::vector<std::string> options =
            InstanceOptions(folder.Write(std::string(country) + ".db", OneCountryFile(country)));
        options.insert(options.end(), {"--rate-limit", std::to_string(Rate), "--rate-burst", std::to_string(Burst)});
        return std::make_unique<ServiceProcess>(options);
    };
    std::map<std::string, std::unique_ptr<ServiceProcess>> instances;
    instances["Alpha"] = limited("Alpha");
    instances["Beta"] = limited("Beta");
    NginxProcess nginx(UpstreamExample(instances["Alpha"]->Port(), instances["Beta"]->Port()));

    // 50 requests a second for three seconds, from one address.
    const char *const client = "127.0.0.77";
    RawHttpClient connection(nginx.Port(), client);
    std::map<std::string, std::size_t> answeredBy;
    std::size_t refused = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < 150; ++i) {
        std::this_thread::sleep_until(start + i * std::chrono::milliseconds(20));
        connection.Send(LookupRequest(i));
        const RawResponse response = connection.Receive();
        if (response.head.starts_with("HTTP/1.1 429 "))
            ++refused;
        else
            ++answeredBy[CountryNamed(response.body)];
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(answeredBy.size(), 1u) << "answered by more than one instance";
    const auto &[country, answered] = *answeredBy.begin();
    std::cout << "one client at 50 a second for " << seconds << " s: " << answered << " answered by " << country << ", "
              << refused << " refused\n";
    // One instance lets through its burst and its rate over the time the requests took, no more.
    EXPECT_LE(double(answered), Burst + Rate * seconds + 1);
    EXPECT_GE(answered, Burst);
    EXPECT_EQ(answered + refused, 150u);

    EXPECT_EQ(instances[country]->Stop(), 0);
    const std::string other = country == "Alpha" ? "Beta" : "Alpha";
    for (std::size_t i = 0; i < 10; ++i) {
        connection.Send(LookupRequest(i));
        const RawResponse response = connection.Receive();
        EXPECT_TRUE(response.head.starts_with("HTTP/1.1 200 OK\r\n")) << response.head;
        EXPECT_EQ(CountryNamed(response.body), other);
    }
    EXPECT_EQ(instances[other]->Stop(), 0);
}

} // namespace

int main(int argc, char **argv)
{
    if (NginxProgram().empty()) {
        std::cout << "nginx is not installed (scripts/install-deps.sh installs it): the failover test is skipped\n";
        return Skipped;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
