// The parts that tell operators how the service runs: its log, its episodes of refusals and
// failures, its metrics.
#include "casetable.h"
#include "dataage.h"
#include "datafields.h"
#include "exposition.h"
#include "incidentepisodes.h"
#include "log.h"
#include "periodictask.h"
#include "prometheustext.h"
#include "servermonitor.h"
#include "servicemetrics.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>
#include <sstream>
#include <thread>

using namespace service;
using namespace std::chrono_literals;

namespace {

// 2017-01-01T08:30:00.250Z
const std::chrono::system_clock::time_point LogTime =
    std::chrono::sys_days{std::chrono::January / 1 / 2017} + 8h + 30min + 250ms;

// A log that writes to a string and whose clock stands still at LogTime, so that whole lines can
// be compared. written is declared before log because log is built on it and must not outlive it.
struct LoggedLine
{
    std::ostringstream written;
    Log log;

    explicit LoggedLine(LogFormat format) : log(written, format, [] { return LogTime; }) {}
};

struct TextLineCase
{
    const char *name;
    LogValue value;
    std::string written; // after "field="
};

class TextLog : public testing::TestWithParam<TextLineCase>
{
};

TEST_P(TextLog, WritesEachFieldSoThatNoValueCanBreakTheLine)
{
    LoggedLine line(LogFormat::Text);
    // The second field shows where the first one ends: whatever the value holds, next=1 must still
    // follow as a field of its own.
    line.log.Write(LogLevel::Warning, "said", {{"field", GetParam().value}, {"next", std::int64_t(1)}});
    EXPECT_EQ(line.written.str(), "2017-01-01T08:30:00.250Z warning said field=" + GetParam().written + " next=1\n");
}

// Plain words and paths stay bare, while a value with a space, quote, backslash, control byte or
// non-ASCII byte is quoted, as is an empty one. ForgedField would otherwise read as two fields.
// Backslash pairs with ForgedLine: a real newline becomes \x0a, and the typed characters \x0a
// become \\x0a, so the two stay distinct.
INSTANTIATE_TEST_SUITE_P(
    Service, TextLog,
    testing::Values(TextLineCase{"Word", std::string("198.51.100.7"), "198.51.100.7"},
                    TextLineCase{"Path", std::string("/usr/share/quellory-service/ip2region.db"),
                                 "/usr/share/quellory-service/ip2region.db"},
                    TextLineCase{"Spaces", std::string("cut short, 6 bytes"), "\"cut short, 6 bytes\""},
                    TextLineCase{"Empty", std::string(), "\"\""},
                    TextLineCase{"ForgedField", std::string("x next=2"), "\"x next=2\""},
                    TextLineCase{"Quote", std::string("a\"b"), "\"a\\\"b\""},
                    TextLineCase{"ForgedLine", std::string("a\n2017-01-01T00:00:00.000Z info forged"),
                                 "\"a\\x0a2017-01-01T00:00:00.000Z info forged\""},
                    TextLineCase{"Backslash", std::string("a\\x0a"), "\"a\\\\x0a\""},
                    TextLineCase{"ControlAndDelete", std::string("\x1b[31m\x7f", 6), "\"\\x1b[31m\\x7f\""},
                    TextLineCase{"NotAscii", std::string("广州"), "\"\\xe5\\xb9\\xbf\\xe5\\xb7\\x9e\""},
                    TextLineCase{"Integer", std::int64_t(-42), "-42"}, TextLineCase{"Fraction", 0.5, "0.5"}),
    CaseName<TextLineCase>);

TEST(JsonLog, WritesOneObjectALineThatCollectorsParse)
{
    LoggedLine line(LogFormat::Json);
    line.log.Write(LogLevel::Error, "reload failed",
                   {{"reason", std::string("a\"b\n}{广")}, {"count", std::int64_t(3)}, {"seconds", 1.5}});
    const std::string written = line.written.str();
    ASSERT_TRUE(written.ends_with("}\n"));
    // The reason holds a newline of its own, so a count of one proves that it was escaped and that
    // the object stays on its line.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1);

    rapidjson::Document object;
    // The length leaves out the final newline, so what is parsed is the object alone.
    object.Parse(written.c_str(), written.size() - 1);
    ASSERT_FALSE(object.HasParseError()) << written;
    EXPECT_STREQ(object["time"].GetString(), "2017-01-01T08:30:00.250Z");
    EXPECT_STREQ(object["level"].GetString(), "error");
    EXPECT_STREQ(object["message"].GetString(), "reload failed");
    // The same escaped text as in a text line, so that a collector never sees a raw control byte.
    EXPECT_STREQ(object["reason"].GetString(), "a\"b\\x0a}{\\xe5\\xb9\\xbf");
    // GetInt64 and GetDouble need members that are JSON numbers; a count written as a string would
    // not do.
    EXPECT_EQ(object["count"].GetInt64(), 3);
    EXPECT_EQ(object["seconds"].GetDouble(), 1.5);
}

// Every time is passed in by the test, counted from start, so gaps and long runs are checked
// without waiting. episodes comes after line because it writes to that log.
class Episodes : public testing::Test
{
protected:
    const IncidentEpisodes::Clock::time_point start{1h};
    LoggedLine line{LogFormat::Text};
    IncidentEpisodes episodes{line.log};

    std::string Written() const { return line.written.str(); }
    std::size_t LineCount() const
    {
        const std::string written = Written();
        return std::size_t(std::count(written.begin(), written.end(), '\n'));
    }
};

TEST_F(Episodes, ARunOfRefusalsIsOneLineWithItsCountOnceTheClientIsQuiet)
{
    // The notes are 10 ms apart, so the last of the 100 falls at 990 ms; the quiet gap is measured
    // from there and not from the first.
    for (int i = 0; i < 100; ++i)
        episodes.Note(Incident::RateLimited, "198.51.100.7", start + i * 10ms);
    episodes.WriteEnded(start + 990ms + IncidentEpisodes::QuietGap - 1ms);
    EXPECT_EQ(Written(), "");
    // Exactly at the gap the episode counts as ended. Its seconds run from the first note to the
    // last, 0.99, without the quiet time after it.
    episodes.WriteEnded(start + 990ms + IncidentEpisodes::QuietGap);
    EXPECT_EQ(Written(), "2017-01-01T08:30:00.250Z warning client over its rate limit option=--rate-limit "
                         "client=198.51.100.7 count=100 seconds=0.99\n");
    // Written once.
    episodes.WriteEnded(start + 1h);
    EXPECT_EQ(LineCount(), 1u);
}

TEST_F(Episodes, EachClientAndEachKindHasItsOwn)
{
    episodes.Note(Incident::RateLimited, "198.51.100.7", start);
    episodes.Note(Incident::RateLimited, "198.51.100.8", start);
    episodes.Note(Incident::HeadTooLarge, "198.51.100.7", start);
    episodes.Note(Incident::ConnectionShare, "198.51.100.7", start);
    // No client is named for the cap on all connections, and the line then says
    // client=trusted-proxy.
    episodes.Note(Incident::ConnectionCap, "", start);
    episodes.Note(Incident::HeadTimedOut, "198.51.100.9", start);
    // Writes the open episodes at once, without waiting for the quiet gap.
    episodes.WriteAll();
    const std::string written = Written();
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 6) << written;
    for (const char *expected :
         {"client over its rate limit option=--rate-limit client=198.51.100.7 count=1",
          "client over its rate limit option=--rate-limit client=198.51.100.8 count=1",
          "request heads too large option=--max-head-bytes client=198.51.100.7 count=1",
          "connections over the client's share closed option=--max-connections-per-client client=198.51.100.7 count=1",
          "connections past the cap closed option=--max-connections client=trusted-proxy count=1",
          "request heads timed out option=--head-timeout client=198.51.100.9 count=1"})
        EXPECT_NE(written.find(expected), std::string::npos) << expected << " in\n" << written;
}

// A client refused without pause is told about every so often, not once at its very end.
TEST_F(Episodes, ALongRunIsWrittenAtItsLongestAndGoesOnInANewOne)
{
    // Notes come each second from 0 to 65. The one at 60 s is added before WriteEnded closes the
    // episode, which gives 61 notes over 60 seconds. Those from 61 to 65 form the next one: 5
    // notes over 4 seconds.
    for (auto at = start; at <= start + IncidentEpisodes::LongestEpisode + 5s; at += 1s) {
        episodes.Note(Incident::RateLimited, "198.51.100.7", at);
        episodes.WriteEnded(at);
    }
    EXPECT_EQ(LineCount(), 1u);
    EXPECT_NE(Written().find("count=61 seconds=60\n"), std::string::npos) << Written();
    // The second episode is neither quiet nor long enough to end by itself, so it is written out
    // here.
    episodes.WriteAll();
    EXPECT_NE(Written().find("count=5 seconds=4\n"), std::string::npos) << Written();
}

// Refusals from ever new addresses cannot grow the memory, nor the lines written, without bound.
TEST_F(Episodes, ClientsPastTheMostOpenShareOneEpisode)
{
    // The first MostOpenEpisodes clients each get their own episode. The 500 after them share one
    // under the name others, hence one line more than the limit.
    const std::size_t clients = IncidentEpisodes::MostOpenEpisodes + 500;
    // All notes carry the same time, so no episode ends along the way and makes room for a new
    // client.
    for (std::size_t i = 0; i < clients; ++i)
        episodes.Note(Incident::RateLimited, "client-" + std::to_string(i), start);
    episodes.WriteAll();
    const std::string written = Written();
    EXPECT_EQ(std::size_t(std::count(written.begin(), written.end(), '\n')), IncidentEpisodes::MostOpenEpisodes + 1);
    EXPECT_NE(written.find("client=others count=500 "), std::string::npos);
}

// Every kind of failure the server meets goes one way: counted by kind, and told once an episode
// with the last reason; a failure with no client names none.
TEST(ServerMonitor, CountsEachFailureAndTellsItsEpisodeWithTheLastReason)
{
    ServiceMetrics metrics;
    LoggedLine line{LogFormat::Text};
    IncidentEpisodes episodes{line.log};
    ServerMonitor monitor(metrics, episodes);
    // Two failures of the same kind with no client fall into one episode: it counts 2 and keeps
    // the later reason, Invalid argument.
    monitor.Failed(ServerFailure::Accept, "", "Too many open files");
    monitor.Failed(ServerFailure::Accept, "", "Invalid argument");
    monitor.Failed(ServerFailure::Read, "198.51.100.7", "Connection reset by peer");
    monitor.Failed(ServerFailure::Write, "198.51.100.7", "Broken pipe");
    // Longer than a reason may be, so that the line shows it cut to LongestReason characters.
    monitor.Failed(ServerFailure::Work, "198.51.100.8", std::string(500, 'x'));

    const auto read = ReadExposition(metrics.Exposition());
    // ReadExposition gives either the samples or a text saying what is wrong. The get of the text
    // runs only if the check fails, when the variant does hold it.
    ASSERT_TRUE(std::holds_alternative<Samples>(read)) << std::get<std::string>(read);
    const Samples &samples = std::get<Samples>(read);
    EXPECT_EQ(SampleOf(samples, R"(quellory_server_failures_total{failure="accept"})"), 2);
    EXPECT_EQ(SampleOf(samples, R"(quellory_server_failures_total{failure="read"})"), 1);
    EXPECT_EQ(SampleOf(samples, R"(quellory_server_failures_total{failure="write"})"), 1);
    EXPECT_EQ(SampleOf(samples, R"(quellory_server_failures_total{failure="work"})"), 1);

    episodes.WriteAll();
    const std::string written = line.written.str();
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 4) << written;
    // The accept line is matched in two pieces around its seconds: Failed takes no time from the
    // test, so the span between the two calls can differ from run to run. The single failures have
    // a span of 0 and can be matched whole.
    for (const std::string &expected : std::vector<std::string>{
             "error accepting connections failed: accepting paused, then tried again count=2 seconds=",
             " reason=\"Invalid argument\"\n",
             "warning reading requests failed: the connections were closed client=198.51.100.7 count=1 seconds=0 "
             "reason=\"Connection reset by peer\"\n",
             "warning writing answers failed: the connections were closed client=198.51.100.7 count=1 seconds=0 "
             "reason=\"Broken pipe\"\n",
             "error a connection's work failed: the connections were closed, serving goes on client=198.51.100.8 "
             "count=1 seconds=0 reason=" +
                 std::string(IncidentEpisodes::LongestReason, 'x') + "\n"})
        EXPECT_NE(written.find(expected), std::string::npos) << expected << " in\n" << written;
}

TEST(PrometheusText, EscapesLabelValuesAndHelp)
{
    PrometheusText text;
    // Help text and label values follow different rules: both escape backslashes and newlines, but
    // quotes are escaped only in label values, where they would end the value.
    text.Family("x_total", "counter", "A \\ help\nthat \"goes on\".");
    text.Sample("x_total", {{"file", "C:\\data\n\"x\".db"}, {"format", "ip2region"}}, std::uint64_t(3));
    // A sample without labels is written without braces.
    text.Sample("x_total", {}, 0.25);
    EXPECT_EQ(text.Text(), "# HELP x_total A \\\\ help\\nthat \"goes on\".\n"
                           "# TYPE x_total counter\n"
                           "x_total{file=\"C:\\\\data\\n\\\"x\\\".db\",format=\"ip2region\"} 3\n"
                           "x_total 0.25\n");
    // Reading the text back checks that the escaped form is also well formed for a parser.
    const auto read = ReadExposition(text.Text());
    ASSERT_TRUE(std::holds_alternative<Samples>(read)) << std::get<std::string>(read);
}

TEST(ServiceMetrics, CountAnswersByRouteAndStatusWithTheirHandlingTime)
{
    ServiceMetrics metrics;
    // These five times decide the buckets below. 1 us and 30 us are within 0.00005 s, 300 us is
    // first counted at 0.0005 and 20 ms at 0.025. The answer of 1 s is over 0.1 and shows only in
    // +Inf, which makes 5.
    metrics.CountAnswer(Route::Location, 200, 30us);
    metrics.CountAnswer(Route::Location, 200, 300us);
    metrics.CountAnswer(Route::Location, 429, 20ms);
    metrics.CountAnswer(Route::Unread, 431, 1s);
    // A status outside the known ones is counted as other, as the check below shows, which keeps
    // the number of label values small.
    metrics.CountAnswer(Route::Other, 418, 1us);
    const auto read = ReadExposition(metrics.Exposition());
    ASSERT_TRUE(std::holds_alternative<Samples>(read)) << std::get<std::string>(read);
    const Samples &samples = std::get<Samples>(read);

    EXPECT_EQ(SampleOf(samples, R"(quellory_http_requests_total{route="/service/getIpInfo.php",status="200"})"), 2);
    EXPECT_EQ(SampleOf(samples, R"(quellory_http_requests_total{route="/service/getIpInfo.php",status="429"})"), 1);
    EXPECT_EQ(SampleOf(samples, R"(quellory_http_requests_total{route="unread",status="431"})"), 1);
    EXPECT_EQ(SampleOf(samples, R"(quellory_http_requests_total{route="other",status="other"})"), 1);
    // A route with no answers yet has no sample at all, rather than one of 0.
    EXPECT_EQ(samples.count(R"(quellory_http_requests_total{route="/ip.asp",status="200"})"), 0u);
    // Nothing but CountAnswer was called, so the statuses feed these counters too: 429 counts as a
    // request over its rate limit, and 431 as a head over max-head-bytes.
    EXPECT_EQ(SampleOf(samples, "quellory_rate_limited_requests_total"), 1);
    EXPECT_EQ(SampleOf(samples, R"(quellory_connections_closed_by_limit_total{limit="rate-limit"})"), 1);
    EXPECT_EQ(SampleOf(samples, R"(quellory_connections_closed_by_limit_total{limit="max-head-bytes"})"), 1);

    // Buckets are cumulative, each counting the answers no slower than its bound.
    const std::pair<const char *, double> buckets[] = {{"0.00005", 2}, {"0.00025", 2}, {"0.0005", 3}, {"0.01", 3},
                                                       {"0.025", 4},   {"0.1", 4},     {"+Inf", 5}};
    for (const auto &[bound, count] : buckets)
        EXPECT_EQ(SampleOf(samples, std::string("quellory_http_request_duration_seconds_bucket{le=\"") + bound + "\"}"),
                  count)
            << bound;
    EXPECT_EQ(SampleOf(samples, "quellory_http_request_duration_seconds_count"), 5);
    // 0.00003 + 0.0003 + 0.02 + 1 + 0.000001 = 1.020331, compared with a tolerance because the sum
    // is a floating-point number.
    EXPECT_NEAR(SampleOf(samples, "quellory_http_request_duration_seconds_sum"), 1.020331, 1e-9);
}

TEST(ServiceMetrics, TellTheDataInUseAndTheConnections)
{
    ServiceMetrics metrics;
    // The quotes in the file name must come out escaped in the label, and the build time lies a
    // day before the load time so that the two cannot be mixed up unnoticed.
    DataFacts data{.role = DataRole::Detail,
                   .file = "/srv/a \"b\".db",
                   .format = "ip2region",
                   .ranges = 683591,
                   .loadedAt = LogTime,
                   .builtAt = LogTime - 24h};
    // A layer is reported in metrics of its own with its role as a label, while the main file's
    // metrics carry no role.
    data.layers.push_back({.role = DataRole::Country,
                           .file = "/srv/country.mmdb",
                           .format = "mmdb",
                           .ranges = 9,
                           .loadedAt = LogTime,
                           .builtAt = LogTime - 48h,
                           .builtAtIsFileTime = false});
    metrics.SetData(data);
    // Two opened and one closed leave 1: open connections go down as well as up, unlike the
    // counters.
    metrics.ConnectionOpened();
    metrics.ConnectionOpened();
    metrics.ConnectionClosed();
    metrics.CountConnectionLimit(ConnectionLimit::ClientShare);
    metrics.CountReload(true);
    metrics.CountReload(false);
    metrics.CountReload(false);
    metrics.SetDraining();
    const auto read = ReadExposition(metrics.Exposition());
    ASSERT_TRUE(std::holds_alternative<Samples>(read)) << std::get<std::string>(read);
    const Samples &samples = std::get<Samples>(read);

    EXPECT_EQ(SampleOf(samples, R"(quellory_data_info{file="/srv/a \"b\".db",format="ip2region"})"), 1);
    EXPECT_EQ(SampleOf(samples, "quellory_data_ranges"), 683591);
    // LogTime in seconds since the Unix epoch, with its 250 ms kept as the fraction .25.
    EXPECT_NEAR(SampleOf(samples, "quellory_data_loaded_timestamp_seconds"), 1483259400.25, 1e-3);
    EXPECT_NEAR(SampleOf(samples, "quellory_data_build_timestamp_seconds"), 1483259400.25 - 86400, 1e-3);
    EXPECT_EQ(SampleOf(samples, R"(quellory_layer_data_info{role="country",file="/srv/country.mmdb",format="mmdb"})"),
              1);
    EXPECT_NEAR(SampleOf(samples, R"(quellory_layer_data_build_timestamp_seconds{role="country"})"),
                1483259400.25 - 2 * 86400, 1e-3);
    EXPECT_EQ(SampleOf(samples, "quellory_open_connections"), 1);
    EXPECT_EQ(SampleOf(samples, R"(quellory_connections_closed_by_limit_total{limit="max-connections-per-client"})"),
              1);
    EXPECT_EQ(SampleOf(samples, R"(quellory_data_reloads_total{outcome="success"})"), 1);
    EXPECT_EQ(SampleOf(samples, R"(quellory_data_reloads_total{outcome="failure"})"), 2);
    EXPECT_EQ(SampleOf(samples, "quellory_draining"), 1);
}

// The data in use: its detail file, an IPv6 file, a country file and a second detail file, of the ages given.
DataFacts DataOfAges(std::optional<std::chrono::days> detail, std::optional<std::chrono::days> ipv6,
                     std::optional<std::chrono::days> country, std::optional<std::chrono::days> second)
{
    const auto facts = [](DataRole role, std::string file, std::optional<std::chrono::days> age) {
        DataFacts made{.role = role, .file = std::move(file), .format = "xdb"};
        // Without an age, builtAt is left unset, which stands for a file whose build time is
        // unknown. The extra hour puts the build a little past the whole number of days, so that
        // rounding down is put to the test.
        if (age)
            made.builtAt = LogTime - *age - 1h;
        return made;
    };
    DataFacts data = facts(DataRole::Detail, "/d/v4.xdb", detail);
    // The IPv6 file has to stay first: IsWholeDaysAndNoneForDataOfTheFuture takes layers.front()
    // for it.
    data.layers = {facts(DataRole::Ipv6Detail, "/d/v6.xdb", ipv6), facts(DataRole::Country, "/d/c.mmdb", country),
                   facts(DataRole::SecondDetail, "/d/city.mmdb", second)};
    return data;
}

TEST(DataAge, EachFileOlderThanTheLimitIsWarnedOfByItsPart)
{
    LoggedLine line(LogFormat::Text);
    // The IPv6 file is 90 days and an hour old but counts as 90 days, which is not over the limit
    // of 90, so it gets no warning. The second detail file has no build time and gets none either.
    // The name of the field, data or country_data, tells which part the file plays.
    WarnOfOldData(line.log,
                  DataOfAges(std::chrono::days(91), std::chrono::days(90), std::chrono::days(400), std::nullopt),
                  LogTime, std::chrono::days(90));
    EXPECT_EQ(line.written.str(),
              "2017-01-01T08:30:00.250Z warning data older than its limit: update it, or name a newer file"
              " option=--data-max-age data=/d/v4.xdb age_days=91 data-max-age=90\n"
              "2017-01-01T08:30:00.250Z warning data older than its limit: update it, or name a newer file"
              " option=--data-max-age country_data=/d/c.mmdb age_days=400 data-max-age=90\n");

    LoggedLine none(LogFormat::Text);
    // Young files and files of unknown age write nothing.
    WarnOfOldData(none.log, DataOfAges(std::chrono::days(1), std::nullopt, std::nullopt, std::chrono::days(0)), LogTime,
                  std::chrono::days(90));
    EXPECT_EQ(none.written.str(), "");
}

TEST(DataAge, IsWholeDaysAndNoneForDataOfTheFuture)
{
    const DataFacts data = DataOfAges(std::chrono::days(3), std::nullopt, std::nullopt, std::nullopt);
    // The data is 3 days and 1 hour old. Two hours earlier it is 2 days and 23 hours, which rounds
    // down to 2.
    EXPECT_EQ(DataAgeDays(data, LogTime), 3);
    EXPECT_EQ(DataAgeDays(data, LogTime - 2h), 2);
    // Five days earlier the data is not built yet; its age is then 0 and not a negative number.
    EXPECT_EQ(DataAgeDays(data, LogTime - std::chrono::days(5)), 0);
    // An unknown build time gives no age at all, which is not the same as 0 days.
    EXPECT_EQ(DataAgeDays(data.layers.front(), LogTime), std::nullopt);
}

TEST(PeriodicTask, RunsAtEachIntervalUntilDestroyed)
{
    // Atomic because the task adds to it while this thread reads it. It is declared before task,
    // so it is still there when the task is destroyed.
    std::atomic<int> runs = 0;
    // Held in an optional so that the test can destroy it at a chosen moment; in_place builds it
    // there directly.
    std::optional<PeriodicTask> task(std::in_place, std::chrono::milliseconds(1), [&runs] { ++runs; });
    // Only bounds the wait if the task never runs; otherwise the loop ends as soon as three runs
    // are counted.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (runs < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(runs, 3);
    task.reset();
    // Read after the reset, so runs that ended before or during the destruction are included.
    const int afterwards = runs;
    // Twenty times the interval, long enough for a task that was still running to raise the count.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(runs, afterwards);
}

} // namespace
