// What operators see of the running service: its metrics, its log and its graceful stop.
#include "databasefile.h"
#include "exposition.h"
#include "httpbytes.h"
#include "onecountrydata.h"
#include "ownversion.h"
#include "rawhttpclient.h"
#include "serviceprocess.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <csignal>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

Samples Scrape(std::uint16_t port)
{
    RawHttpClient client(port, "127.0.0.9");
    client.Send(Get("/metrics"));
    const RawResponse response = client.Receive();
    if (!response.head.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"))
        throw std::runtime_error("no metrics but " + response.head);
    auto read = ReadExposition(response.body);
    if (const std::string *problem = std::get_if<std::string>(&read))
        throw std::runtime_error(*problem + " in\n" + response.body);
    return std::get<Samples>(read);
}

double ValueOrZero(const Samples &samples, const std::string &series)
{
    const auto sample = samples.find(series);
    return sample == samples.end() ? 0 : sample->second;
}

// Whether a connection refused by the service at once: closed before any answer.
bool Refused(RawHttpClient &client)
{
    try {
        return client.Closed();
    } catch (const std::runtime_error &) {
        return true;
    }
}

// Whether connecting fails within a minute: the service no longer accepts.
bool StopsAccepting(std::uint16_t port)
{
    for (int attempt = 0; attempt < 3000; ++attempt) {
        try {
            RawHttpClient client(port);
        } catch (const std::runtime_error &) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(Metrics, CountWhatAScriptOfRequestsDid)
{
    ScratchFolder folder;
    const auto file = folder.Write("data.db", OneCountryFile("Land"));
    ServiceProcess service({"--data", file.string(), "--rate-limit", "0.01", "--rate-burst", "2",
                            "--max-connections-per-client", "2", "--max-head-bytes", "1024"});
    ASSERT_TRUE(service.NextLogLine().starts_with("info started "));
    const Samples before = Scrape(service.Port());

    RawHttpClient client(service.Port(), "127.0.0.2");
    client.Send(Get("/service/getIpInfo.php?ip=8.8.8.8"));
    EXPECT_TRUE(client.Receive().head.starts_with("HTTP/1.1 200 OK\r\n"));
    client.Send(Get("/no/such/page"));
    EXPECT_TRUE(client.Receive().head.starts_with("HTTP/1.1 404 Not Found\r\n"));
    client.Send(Get("/service/getIpInfo.php?ip=8.8.8.8"));
    EXPECT_TRUE(client.Receive().head.starts_with("HTTP/1.1 429 Too Many Requests\r\n"));

    // As sent to a proxy: counted under the path it stands for.
    RawHttpClient viaProxyForm(service.Port(), "127.0.0.5");
    viaProxyForm.Send("GET http://www.quellory.com/ip.asp HTTP/1.1\r\nHost: www.quellory.com\r\n\r\n");
    EXPECT_TRUE(viaProxyForm.Receive().head.starts_with("HTTP/1.1 200 OK\r\n"));

    RawHttpClient largeHead(service.Port(), "127.0.0.3");
    largeHead.Send(Get("/healthz", "X-Filler: " + std::string(2000, 'x') + "\r\n"));
    EXPECT_TRUE(largeHead.Receive().head.starts_with("HTTP/1.1 431 "));

    RawHttpClient first(service.Port(), "127.0.0.4");
    RawHttpClient second(service.Port(), "127.0.0.4");
    first.Send("GET /healthz HTTP/1.1\r\n");
    second.Send("GET /healthz HTTP/1.1\r\n");
    RawHttpClient third(service.Port(), "127.0.0.4");
    EXPECT_TRUE(Refused(third));

    service.Signal(SIGHUP);
    EXPECT_TRUE(service.NextLogLine().starts_with("info reloaded "));
    // The data in use is dated by the file's time, which the broken file then changes.
    const auto modified = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(file));
    folder.Write("data.db", "broken");
    service.Signal(SIGHUP);
    EXPECT_TRUE(service.NextLogLine().starts_with("error reload failed"));

    const Samples after = Scrape(service.Port());
    const auto moved = [&](const std::string &series) { return SampleOf(after, series) - ValueOrZero(before, series); };
    EXPECT_EQ(moved(R"(quellory_http_requests_total{route="/service/getIpInfo.php",status="200"})"), 1);
    EXPECT_EQ(moved(R"(quellory_http_requests_total{route="other",status="404"})"), 1);
    EXPECT_EQ(moved(R"(quellory_http_requests_total{route="/ip.asp",status="200"})"), 1);
    EXPECT_EQ(moved(R"(quellory_http_requests_total{route="/service/getIpInfo.php",status="429"})"), 1);
    EXPECT_EQ(moved(R"(quellory_http_requests_total{route="unread",status="431"})"), 1);
    EXPECT_EQ(moved(R"(quellory_http_requests_total{route="/metrics",status="200"})"), 1);
    EXPECT_EQ(moved("quellory_rate_limited_requests_total"), 1);
    EXPECT_EQ(moved(R"(quellory_connections_closed_by_limit_total{limit="max-connections-per-client"})"), 1);
    EXPECT_EQ(moved(R"(quellory_connections_closed_by_limit_total{limit="max-head-bytes"})"), 1);
    EXPECT_EQ(moved(R"(quellory_data_reloads_total{outcome="success"})"), 1);
    EXPECT_EQ(moved(R"(quellory_data_reloads_total{outcome="failure"})"), 1);
    // This scrape is counted once its answer is made, after the counts it shows.
    EXPECT_EQ(moved("quellory_http_request_duration_seconds_count"), 6);
    // The two held connections, the two refused ones that wait for their clients to close, the one kept
    // alive after its absolute-form request, and this scrape's.
    EXPECT_EQ(SampleOf(after, "quellory_open_connections"), 6);
    EXPECT_EQ(SampleOf(after, "quellory_data_info{file=\"" + file.string() + "\",format=\"ip2region\"}"), 1);
    EXPECT_EQ(SampleOf(after, "quellory_data_ranges"), 1);
    EXPECT_NEAR(SampleOf(after, "quellory_data_build_timestamp_seconds"),
                std::chrono::duration<double>(modified.time_since_epoch()).count(), 1e-3);
    EXPECT_EQ(SampleOf(after, "quellory_draining"), 0);
    EXPECT_EQ(SampleOf(after, R"(quellory_build_info{version=")" + OwnVersion + R"("})"), 1);
}

TEST(Metrics, CanHaveAnAddressOfTheirOwnOrNone)
{
    ServiceProcess own({"--metrics-listen", "127.0.0.1:0"});
    const std::string said = own.NextOutputLine();
    ASSERT_TRUE(said.starts_with("metrics on 127.0.0.1:")) << said;
    const auto metricsPort = std::uint16_t(std::stoi(said.substr(said.rfind(':') + 1)));
    EXPECT_GT(Scrape(metricsPort).count("quellory_data_ranges"), 0u);
    RawHttpClient metricsClient(metricsPort);
    metricsClient.Send(Get("/healthz"));
    EXPECT_TRUE(metricsClient.Receive().head.starts_with("HTTP/1.1 404 Not Found\r\n"));
    RawHttpClient serviceClient(own.Port());
    serviceClient.Send(Get("/metrics"));
    EXPECT_TRUE(serviceClient.Receive().head.starts_with("HTTP/1.1 404 Not Found\r\n"));
    EXPECT_EQ(own.Stop(), 0);

    ServiceProcess none({"--metrics-listen", "off"});
    EXPECT_NE(none.NextLogLine().find(" metrics=off "), std::string::npos);
    RawHttpClient client(none.Port());
    client.Send(Get("/metrics"));
    EXPECT_TRUE(client.Receive().head.starts_with("HTTP/1.1 404 Not Found\r\n"));
}

// A planned stop loses nothing: the requests under way are answered, with Connection: close, the
// health probe fails so that a load balancer sends no more, and the service ends by itself.
TEST(GracefulStop, FinishesTheRequestsUnderWayAndClosesTheRest)
{
    ServiceProcess service({"--drain-timeout", "60"});
    ASSERT_TRUE(service.NextLogLine().starts_with("info started "));
    RawHttpClient idle(service.Port());
    idle.Send(Get("/healthz"));
    ASSERT_EQ(FirstLine(idle.Receive().body), "ok");
    RawHttpClient silent(service.Port());
    auto slow = RequestUnderWay(service.Port(), "GET /service/getIpInfo.php?ip=202.96.128.86 HTTP/1.1\r\n");
    auto probe = RequestUnderWay(service.Port(), "GET /healthz HTTP/1.1\r\n");

    service.Signal(SIGTERM);
    EXPECT_EQ(service.NextLogLine(), "info stopping: the requests under way may finish drain-timeout=60");
    EXPECT_TRUE(idle.Closed());
    EXPECT_TRUE(silent.Closed());
    EXPECT_TRUE(StopsAccepting(service.Port()));

    probe->Send("Host: a\r\n\r\n");
    const RawResponse probed = probe->Receive();
    EXPECT_EQ(probed.head, "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 8\r\n"
                           "Connection: close\r\n\r\n");
    EXPECT_EQ(probed.body, "stopping");
    slow->Send("Host: a\r\n\r\n");
    const RawResponse answered = slow->Receive();
    EXPECT_TRUE(answered.head.starts_with("HTTP/1.1 200 OK\r\n")) << answered.head;
    EXPECT_NE(answered.head.find("\r\nConnection: close\r\n"), std::string::npos) << answered.head;
    EXPECT_EQ(CountryNamed(answered.body), "中国");
    // Both close, as clients do on Connection: close; the service reads until then.
    probe.reset();
    slow.reset();

    EXPECT_EQ(service.WaitForExit(), 0);
    EXPECT_EQ(service.NextLogLine(), "info stopped connections_cut=0");
}

TEST(GracefulStop, CutsWhatTheDrainTimeLeavesAndStillEndsWell)
{
    ServiceProcess service({"--drain-timeout", "0.3"});
    ASSERT_TRUE(service.NextLogLine().starts_with("info started "));
    const auto stalled = RequestUnderWay(service.Port(), "GET /healthz HTTP/1.1\r\n");
    service.Signal(SIGINT);
    EXPECT_EQ(service.WaitForExit(), 0);
    EXPECT_TRUE(service.NextLogLine().starts_with("info stopping: "));
    EXPECT_EQ(service.NextLogLine(), "warning stopped connections_cut=1");
    EXPECT_TRUE(stalled->Closed());
}

// Every limit in effect is in the first line, so that the log alone tells how the service ran.
// The idle time runs from the end of the last connection, never from an earlier look at it: the
// service ends no sooner than that, however the looks fall.
TEST(ExitWhenIdle, ComesNoSoonerThanTheIdleTimeAfterTheLastConnectionEnded)
{
    ServiceProcess service({"--exit-when-idle", "2"});
    auto client = std::make_unique<RawHttpClient>(service.Port());
    // Open across several looks.
    for (int request = 0; request < 3; ++request) {
        client->Send(Get("/ip.asp"));
        ASSERT_EQ(client->Receive().body, "127.0.0.1");
        std::this_thread::sleep_for(200ms);
    }
    // Before the client closes, so that the time measured is never shorter than the service's own.
    const auto closing = std::chrono::steady_clock::now();
    client.reset();
    EXPECT_EQ(service.WaitForExit(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - closing, 2s);
}

TEST(StartLine, NamesTheAddressesTheThreadsEveryLimitAndTheData)
{
    ScratchFolder folder;
    const auto file = folder.Write("data.db", OneCountryFile("Land"));
    ServiceProcess service({"--data",
                            file.string(),
                            "--threads",
                            "3",
                            "--max-head-bytes",
                            "2048",
                            "--head-timeout",
                            "7",
                            "--idle-timeout",
                            "11.5",
                            "--drain-timeout",
                            "4",
                            "--max-connections",
                            "300",
                            "--max-connections-per-client",
                            "30",
                            "--rate-limit",
                            "5",
                            "--rate-burst",
                            "9",
                            "--trusted-proxy",
                            "192.0.2.1",
                            "--trusted-proxy",
                            "192.0.2.2",
                            "--max-data-bytes",
                            "1000000",
                            "--data-max-age",
                            "30",
                            "--log-queries",
                            "--data-credit",
                            "db-ip"});
    const std::string address = "127.0.0.1:" + std::to_string(service.Port());
    EXPECT_EQ(service.NextLogLine(),
              "info started version=" + OwnVersion + " listen=" + address + " socket=own metrics=" + address +
                  " threads=3 max-head-bytes=2048 head-timeout=7 idle-timeout=11.5 drain-timeout=4"
                  " exit-when-idle=never"
                  " max-connections=300 max-connections-per-client=30 rate-limit=5 rate-burst=9"
                  " trusted-proxy=192.0.2.1,192.0.2.2 max-data-bytes=1000000 data-max-age=30 log-queries=yes"
                  " data-credit=db-ip"
                  " country-data-credit=none data=" +
                  file.string() + " data_format=ip2region data_ranges=1" + DataFileFields(file));
}

// An operator checks a file before putting it in place: the same load, its age told, nothing served.
TEST(CheckData, SaysWhatAFileHoldsOrWhyItCannotBeUsed)
{
    ScratchFolder folder;
    const auto good = folder.Write("good.db", OneCountryFile("Land"));
    // An address that no service could listen on: the check must not try.
    const FinishedRun checked = RunServiceProgram({"--check-data", good.string(), "--listen", "256.0.0.1:1"});
    EXPECT_EQ(checked.exitStatus, 0);
    EXPECT_EQ(WithoutTimeStamp(checked.output), "info the data can be used data=" + good.string() +
                                                    " data_format=ip2region data_ranges=1" + DataFileFields(good) +
                                                    "\n");
    EXPECT_EQ(checked.errors, "");

    const auto broken = folder.Write("broken.db", "broken");
    const FinishedRun refused = RunServiceProgram({"--check-data", broken.string()});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(WithoutTimeStamp(refused.errors),
              "error cannot load the data reason=\"" + broken.string() + ": " + NoKnownFormat + "\"\n");
}

std::vector<rapidjson::Document> JsonLines(const std::string &text)
{
    std::vector<rapidjson::Document> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        rapidjson::Document &line = lines.emplace_back();
        line.Parse(text.data() + start, end - start);
        if (line.HasParseError() || !line.IsObject())
            throw std::runtime_error("not a JSON object: " + text.substr(start, end - start));
    }
    return lines;
}

// A client over its rate is one line with its count, not a line a request; in JSON for collectors.
TEST(LogOfRefusals, IsOneJsonLineForAClientsRunOfThem)
{
    ServiceProcess service({"--rate-limit", "0.01", "--rate-burst", "2", "--log-format", "json"});
    for (int i = 0; i < 5; ++i) {
        // Each on a connection of its own: a 429 closes its connection.
        RawHttpClient client(service.Port(), "127.0.0.2");
        client.Send(Get("/ip.asp"));
        EXPECT_TRUE(client.Receive().head.starts_with(i < 2 ? "HTTP/1.1 200 " : "HTTP/1.1 429 "));
    }
    EXPECT_EQ(service.Stop(), 0);

    const std::vector<rapidjson::Document> lines = JsonLines(service.LogAfterExit());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_STREQ(lines[0]["message"].GetString(), "started");
    EXPECT_EQ(lines[0]["threads"].GetInt64(), 2);
    EXPECT_EQ(lines[0]["rate-burst"].GetInt64(), 2);
    EXPECT_STREQ(lines[1]["message"].GetString(), "stopping: the requests under way may finish");
    EXPECT_STREQ(lines[2]["level"].GetString(), "warning");
    EXPECT_STREQ(lines[2]["message"].GetString(), "client over its rate limit");
    EXPECT_STREQ(lines[2]["client"].GetString(), "127.0.0.2");
    EXPECT_EQ(lines[2]["count"].GetInt64(), 3);
    EXPECT_STREQ(lines[3]["message"].GetString(), "stopped");
    for (const rapidjson::Document &line : lines)
        EXPECT_TRUE(line["time"].IsString() && line["level"].IsString());
}

} // namespace
