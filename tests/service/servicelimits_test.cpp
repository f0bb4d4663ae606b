#include "casetable.h"
#include "databasefile.h"
#include "httpbytes.h"
#include "onecountrydata.h"
#include "ownversion.h"
#include "rawhttpclient.h"
#include "serviceprocess.h"
#include "sharedservice.h"
#include "shippeddata.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace {

using ::PrintTo;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view Json = "application/json;charset=UTF-8";
const std::string HealthOk = Head("HTTP/1.1 200 OK", "text/plain", HealthWithShippedData.size());
const std::string ClosingRefusal = "Connection: close\r\nContent-Length: 0\r\n\r\n";

// A GET of /healthz whose head is exactly size bytes long, made up by a padding field.
std::string HeadOfSize(std::size_t size)
{
    const std::string start = "GET /healthz HTTP/1.1\r\nHost: a\r\nX-Padding: ";
    return start + std::string(size - start.size() - 4, 'a') + "\r\n\r\n";
}

// Whether a new connection gets /healthz answered; false when the service closes it instead.
bool ServedOnANewConnection(std::uint16_t port, const char *from = "127.0.0.1")
{
    try {
        RawHttpClient client(port, from);
        client.Send(Get("/healthz"));
        return FirstLine(client.Receive().body) == "ok";
    } catch (const std::runtime_error &) {
        return false;
    }
}

// The service learns of a close, or that a connection waits idle, in its own time: up to ten seconds.
bool ServedSoon(std::uint16_t port, const char *from = "127.0.0.1")
{
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (ServedOnANewConnection(port, from))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

struct HeadSizeCase
{
    const char *name;
    std::vector<std::string> options;
    std::string head;
    std::string answerHead;
};

class HeadSize : public testing::TestWithParam<HeadSizeCase>
{
};

TEST_P(HeadSize, IsServedUpToTheLimitAndAnswered431PastIt)
{
    ServiceProcess service(GetParam().options);
    RawHttpClient client(service.Port());
    client.Send(GetParam().head);
    EXPECT_EQ(client.Receive().head, GetParam().answerHead);
    if (GetParam().answerHead == HealthOk) {
        client.Send(Get("/healthz"));
        EXPECT_EQ(FirstLine(client.Receive().body), "ok");
    } else {
        EXPECT_TRUE(client.Closed());
    }
    EXPECT_TRUE(ServedOnANewConnection(service.Port()));
}

const std::string TooLarge = "HTTP/1.1 431 Request Header Fields Too Large\r\n" + ClosingRefusal;

INSTANTIATE_TEST_SUITE_P(
    Service, HeadSize,
    testing::Values(
        HeadSizeCase{"DefaultLimit", {}, HeadOfSize(8192), HealthOk},
        HeadSizeCase{"OverDefaultLimit", {}, HeadOfSize(8193), TooLarge},
        HeadSizeCase{"FarOverDefaultLimit", {}, HeadOfSize(60000), TooLarge},
        // Beast reads a little past the limit and may find a broken field there first.
        HeadSizeCase{"BrokenFieldPastTheLimit",
                     {},
                     "GET /healthz HTTP/1.1\r\nX-Padding: " + std::string(8170, 'a') + "\r\nBad\x01Name: x\r\n\r\n",
                     TooLarge},
        HeadSizeCase{"SetLimit", {"--max-head-bytes", "2048"}, HeadOfSize(2048), HealthOk},
        HeadSizeCase{"OverSetLimit", {"--max-head-bytes", "2048"}, HeadOfSize(2049), TooLarge},
        // The longest limit allowed keeps every field within what the parser holds.
        HeadSizeCase{"LongestLimit", {"--max-head-bytes", "65535"}, HeadOfSize(65535), HealthOk},
        HeadSizeCase{"FieldOverWhatTheParserHolds", {"--max-head-bytes", "65535"}, HeadOfSize(70000), TooLarge}),
    CaseName<HeadSizeCase>);

struct BodyCase
{
    const char *name;
    std::string request;
    std::string answerHead;
    bool staysOpen;
};

class RequestBody : public SharedServiceSuite<RequestBody, testing::TestWithParam<BodyCase>>
{
public:
    static std::vector<std::string> Options() { return {}; }
};

// No route takes a body, so none is read: the connection ends after one, lest it be taken for a request.
TEST_P(RequestBody, IsRefusedOnAGetAndEndsTheConnection)
{
    RawHttpClient client(Service().Port());
    client.Send(GetParam().request);
    EXPECT_EQ(client.Receive().head, GetParam().answerHead);
    if (GetParam().staysOpen) {
        client.Send(Get("/healthz"));
        EXPECT_EQ(FirstLine(client.Receive().body), "ok");
    } else {
        EXPECT_TRUE(client.Closed());
    }
}

const std::string BadRequest = "HTTP/1.1 400 Bad Request\r\n" + ClosingRefusal;

INSTANTIATE_TEST_SUITE_P(
    Service, RequestBody,
    testing::Values(
        BodyCase{"GetWithLength", Get("/healthz", "Content-Length: 5\r\n") + "hello", BadRequest, false},
        BodyCase{"GetChunked", Get("/healthz", "Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n0\r\n\r\n",
                 BadRequest, false},
        BodyCase{"GetWithEmptyLength", Get("/healthz", "Content-Length: 0\r\n"), HealthOk, true},
        BodyCase{"PostWithBody", "POST /healthz HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello",
                 "HTTP/1.1 404 Not Found\r\n" + ClosingRefusal, false},
        BodyCase{"NoHttpRequest", "HELLO\r\n\r\n", BadRequest, false},
        // A body whose end the service cannot know: it would be read as the next request.
        BodyCase{"ChunkedThenGzip", Get("/healthz", "Transfer-Encoding: chunked, gzip\r\n") + "GET /", BadRequest,
                 false},
        BodyCase{"Gzip", Get("/healthz", "Transfer-Encoding: gzip\r\n") + "GET /", BadRequest, false},
        BodyCase{"Identity", Get("/healthz", "Transfer-Encoding: identity\r\n") + "GET /", BadRequest, false},
        BodyCase{"NotQuiteChunked", Get("/healthz", "Transfer-Encoding: xchunked\r\n") + "GET /", BadRequest, false},
        BodyCase{"ChunkedInASecondField",
                 Get("/healthz", "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n") + "0\r\n\r\n", BadRequest,
                 false},
        // Beast reads a chunked body only when chunked is the one coding; with any other list the body
        // would be read as the next request, smuggled past whatever stands in front of the service.
        BodyCase{"ChunkedTwice",
                 "POST /healthz HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked, chunked\r\n\r\n" + Get("/ip.asp"),
                 BadRequest, false},
        BodyCase{
            "ChunkedTwiceWithLength",
            "POST /healthz HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked, chunked\r\nContent-Length: 0\r\n\r\n" +
                Get("/ip.asp"),
            BadRequest, false},
        BodyCase{
            "ChunkedInTwoFields",
            "POST /healthz HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" +
                Get("/ip.asp"),
            BadRequest, false},
        BodyCase{
            "ChunkedWithLength",
            "POST /healthz HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n",
            BadRequest, false},
        BodyCase{"ChunkedAlone", "POST /healthz HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: Chunked\r\n\r\n0\r\n\r\n",
                 "HTTP/1.1 404 Not Found\r\n" + ClosingRefusal, false},
        BodyCase{"NoHost", "GET /healthz HTTP/1.1\r\n\r\n", BadRequest, false},
        BodyCase{"TwoHosts", "GET /healthz HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", BadRequest, false},
        BodyCase{"TwoHostsInHttp10", "GET /healthz HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n",
                 "HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\n\r\n", false}),
    CaseName<BodyCase>);

struct HeadCase
{
    const char *name;
    std::string target;
};

class HeadRequest : public SharedServiceSuite<HeadRequest, testing::TestWithParam<HeadCase>>
{
public:
    static std::vector<std::string> Options() { return {}; }
};

// Load balancers probe with HEAD: it gets GET's head, Content-Length included, and no body.
TEST_P(HeadRequest, GetsTheHeadOfGetAndNoBody)
{
    RawHttpClient client(Service().Port());
    client.Send(Get(GetParam().target));
    const RawResponse got = client.Receive();
    client.Send("HEAD " + GetParam().target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(client.Receive(true).head, got.head);
    // The connection goes on right after the head: no body bytes stand in the way.
    client.Send(Get("/healthz"));
    EXPECT_EQ(FirstLine(client.Receive().body), "ok");
}

INSTANTIATE_TEST_SUITE_P(Service, HeadRequest,
                         testing::Values(HeadCase{"Health", "/healthz"},
                                         HeadCase{"Location", "/service/getIpInfo.php?ip=202.96.128.86"},
                                         HeadCase{"Echo", "/ip.asp?t=20170101000000"},
                                         HeadCase{"UpdatePage", "/?v=" + OwnProductVersion},
                                         HeadCase{"MobilePage", "/android/"}, HeadCase{"Unknown", "/nothing"}),
                         CaseName<HeadCase>);

// Sends lines a tenth of a second apart, each one keeping the connection busy, until ten are
// sent or the service has closed it.
void SendSlowly(RawHttpClient &client, std::string_view firstLine)
{
    try {
        client.Send(firstLine);
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(100ms);
            client.Send("X-Slow: " + std::to_string(i) + "\r\n");
        }
    } catch (const std::runtime_error &) {
        // The service closed it, as it should.
    }
}

class HeadTimeout : public SharedServiceSuite<HeadTimeout>
{
public:
    // The idle time-out is past the client's patience, so a close can only be the head time-out's.
    static std::vector<std::string> Options() { return {"--head-timeout", "0.3", "--idle-timeout", "600"}; }
};

TEST_F(HeadTimeout, CutsAHeadThatKeepsComingTooSlowly)
{
    const Clock::time_point start = Clock::now();
    RawHttpClient client(Service().Port());
    SendSlowly(client, "GET /healthz HTTP/1.1\r\n");
    EXPECT_TRUE(client.Closed());
    EXPECT_GE(Clock::now() - start, 300ms);
}

TEST_F(HeadTimeout, CutsANewConnectionThatSendsNothing)
{
    const Clock::time_point start = Clock::now();
    RawHttpClient client(Service().Port());
    EXPECT_TRUE(client.Closed());
    EXPECT_GE(Clock::now() - start, 300ms);
}

TEST_F(HeadTimeout, LeavesAKeptAliveConnectionWaitingForItsNextRequest)
{
    RawHttpClient client(Service().Port());
    client.Send(Get("/healthz"));
    EXPECT_EQ(FirstLine(client.Receive().body), "ok");
    std::this_thread::sleep_for(600ms);
    client.Send(Get("/healthz"));
    EXPECT_EQ(FirstLine(client.Receive().body), "ok");
}

class IdleTimeout : public SharedServiceSuite<IdleTimeout>
{
public:
    static std::vector<std::string> Options() { return {"--idle-timeout", "0.3", "--head-timeout", "600"}; }
};

TEST_F(IdleTimeout, ClosesAKeptAliveConnectionThatSendsNothingMore)
{
    RawHttpClient client(Service().Port());
    // Before the request: the service's wait begins after it has answered, so after this.
    const Clock::time_point asked = Clock::now();
    client.Send(Get("/healthz"));
    EXPECT_EQ(FirstLine(client.Receive().body), "ok");
    EXPECT_TRUE(client.Closed());
    EXPECT_GE(Clock::now() - asked, 300ms);
}

TEST_F(IdleTimeout, EndsOnceTheNextRequestBegins)
{
    RawHttpClient client(Service().Port());
    // The next request's first bytes come with the first request, so none of the wait is idle.
    const std::string next = Get("/healthz");
    client.Send(Get("/healthz") + next.substr(0, 5));
    EXPECT_EQ(FirstLine(client.Receive().body), "ok");
    std::this_thread::sleep_for(600ms);
    client.Send(next.substr(5));
    EXPECT_EQ(FirstLine(client.Receive().body), "ok");
}

// Connections that are on their first request are not idle: at the cap with none idle, a new one is closed.
TEST(ConnectionCap, ClosesAConnectionPastItAtOnceWhenNoneIsIdleAndServesOnceOneEnds)
{
    ServiceProcess service({"--max-connections", "2"});
    auto first = std::make_unique<RawHttpClient>(service.Port());
    RawHttpClient second(service.Port());
    first->Send("GET /healthz HTTP/1.1\r\n");
    second.Send("GET /healthz HTTP/1.1\r\n");
    // Closed, not kept waiting: a queued connection would stay silent until the client gave up.
    EXPECT_FALSE(ServedOnANewConnection(service.Port()));
    second.Send("Host: a\r\n\r\n");
    EXPECT_EQ(FirstLine(second.Receive().body), "ok");
    // second waits idle now, and makes room for the next.
    EXPECT_TRUE(ServedSoon(service.Port()));
    EXPECT_TRUE(second.Closed());

    first.reset();
    EXPECT_TRUE(ServedSoon(service.Port()));
}

class RateLimitOverLoopback : public SharedServiceSuite<RateLimitOverLoopback>
{
public:
    // A token in a hundred seconds: no test waits long enough to see one come back.
    static std::vector<std::string> Options() { return {"--rate-limit", "0.01", "--rate-burst", "3"}; }
};

// The Retry-After field of head, when it says to wait for the next token: one comes every 100 s, and
// the burst was spent moments before, however slow the machine.
std::string RetryAfterAboutAHundred(const std::string &head)
{
    constexpr std::string_view Name = "Retry-After: ";
    const std::size_t begin = head.find(Name);
    if (begin == std::string::npos)
        return "no Retry-After";
    const std::size_t end = head.find("\r\n", begin);
    const int seconds = std::stoi(head.substr(begin + Name.size(), end - begin - Name.size()));
    EXPECT_GE(seconds, 50);
    EXPECT_LE(seconds, 100);
    return head.substr(begin, end + 2 - begin);
}

// A client past its rate loses its connection with the 429, so that it cannot go on holding it;
// health probes are answered all the same.
TEST_F(RateLimitOverLoopback, AnswersPastTheBurstWith429AndCloses)
{
    {
        RawHttpClient client(Service().Port());
        for (int i = 0; i < 3; ++i) {
            client.Send(Get("/service/getIpInfo.php?ip=8.8.8.8"));
            EXPECT_TRUE(client.Receive().head.starts_with("HTTP/1.1 200 OK\r\n"));
        }
        const std::string overLimit = R"({"code":4,"data":"over max qps"})";
        client.Send(Get("/service/getIpInfo.php?ip=8.8.8.8"));
        const RawResponse location = client.Receive();
        // The policy tells a client the rate to keep to: a request in 100 s.
        EXPECT_EQ(location.head,
                  Head("HTTP/1.1 429 Too Many Requests", Json, overLimit.size(),
                       RetryAfterAboutAHundred(location.head) + "RateLimit-Policy: 1;w=100\r\nConnection: close\r\n"));
        EXPECT_EQ(location.body, overLimit);
        EXPECT_TRUE(client.Closed());
    }
    RawHttpClient client(Service().Port());
    client.Send(Get("/ip.asp"));
    const RawResponse echo = client.Receive();
    EXPECT_EQ(echo.head,
              Head("HTTP/1.1 429 Too Many Requests", "", 0,
                   RetryAfterAboutAHundred(echo.head) + "RateLimit-Policy: 1;w=100\r\nConnection: close\r\n"));
    EXPECT_TRUE(client.Closed());

    RawHttpClient probe(Service().Port());
    probe.Send(Get("/healthz"));
    EXPECT_EQ(FirstLine(probe.Receive().body), "ok");
}

struct NamedFileCase
{
    const char *name;
    std::string target;
    std::string file; // whose first line must not be in the answer
    std::string_view statusLine;
};

class FileNamedByRequest : public SharedServiceSuite<FileNamedByRequest, testing::TestWithParam<NamedFileCase>>
{
public:
    static std::vector<std::string> Options() { return {}; }
};

TEST_P(FileNamedByRequest, IsNeverRead)
{
    std::string firstLine;
    std::getline(std::ifstream(GetParam().file), firstLine);
    ASSERT_FALSE(firstLine.empty()) << GetParam().file;
    RawHttpClient client(Service().Port());
    client.Send(Get(GetParam().target));
    const RawResponse response = client.Receive();
    EXPECT_TRUE(response.head.starts_with(GetParam().statusLine)) << response.head;
    EXPECT_EQ(response.body.find(firstLine), std::string::npos) << response.body;
}

const std::string DataFile = QUELLORY_SERVICE_DATA;

INSTANTIATE_TEST_SUITE_P(
    Service, FileNamedByRequest,
    testing::Values(NamedFileCase{"DataFileByPath", DataFile, DataFile, "HTTP/1.1 404 "},
                    NamedFileCase{"SystemFile", "/etc/passwd", "/etc/passwd", "HTTP/1.1 404 "},
                    NamedFileCase{"EscapedSlashes", "/%2Fetc%2Fpasswd", "/etc/passwd", "HTTP/1.1 404 "},
                    NamedFileCase{"DotDotBelowARoute", "/service/../../../etc/passwd", "/etc/passwd", "HTTP/1.1 404 "},
                    NamedFileCase{"EscapedDotDot", "/%2e%2e/%2e%2e/etc/passwd", "/etc/passwd", "HTTP/1.1 404 "},
                    NamedFileCase{"PathAsTheVersion", "/?v=/etc/passwd", "/etc/passwd", "HTTP/1.1 200 "},
                    NamedFileCase{"PathAsTheAddress", "/service/getIpInfo.php?ip=/etc/passwd", "/etc/passwd",
                                  "HTTP/1.1 200 "}),
    CaseName<NamedFileCase>);

struct QueryLogCase
{
    const char *name;
    std::vector<std::string> options;
    bool logged;
};

class QueryLogOfTheProgram : public testing::TestWithParam<QueryLogCase>
{
};

// What the service writes after a lookup, up to the reload that a hang-up makes it say.
TEST_P(QueryLogOfTheProgram, HoldsTheAddressOnlyWhenAsked)
{
    ScratchFolder folder;
    const auto file = folder.Write("data.db", OneCountryFile("Land"));
    std::vector<std::string> options{"--data", file.string()};
    options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
    ServiceProcess service(options);
    EXPECT_TRUE(service.NextLogLine().starts_with("info started "));

    RawHttpClient client(service.Port());
    client.Send(Get("/service/getIpInfo.php?ip=198.51.100.23"));
    EXPECT_EQ(CountryNamed(client.Receive().body), "Land");
    service.Signal(SIGHUP);
    if (GetParam().logged) {
        EXPECT_EQ(service.NextLogLine(), "info looked up address=198.51.100.23");
    }
    EXPECT_EQ(service.NextLogLine(),
              "info reloaded data=" + file.string() + " data_format=ip2region data_ranges=1" + DataFileFields(file));
}

INSTANTIATE_TEST_SUITE_P(Service, QueryLogOfTheProgram,
                         testing::Values(QueryLogCase{"ByDefault", {}, false},
                                         QueryLogCase{"Asked", {"--log-queries"}, true}),
                         CaseName<QueryLogCase>);

} // namespace

namespace {

// Each serving thread holds descriptors of its own. With many threads, an open file limit raised
// only for the connections ran out before the connection cap, and accepting failed again and again.
TEST(OpenFiles, CoverTheConnectionCapWhateverTheThreads)
{
    // A low soft limit, which the service raises as far as it needs within the hard one it keeps.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const std::string hard = limit.rlim_max == RLIM_INFINITY ? "unlimited" : std::to_string(limit.rlim_max);
    ServiceProcess service({"--threads", "64", "--max-connections", "200"},
                           {"/usr/bin/prlimit", "--nofile=64:" + hard});
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    for (int i = 0; i < 200; ++i)
        clients.push_back(std::make_unique<RawHttpClient>(service.Port()));
    for (const auto &client : clients) {
        client->Send(Get("/healthz"));
        ASSERT_EQ(FirstLine(client->Receive().body), "ok");
    }
    // A fraction of a second when every connection is accepted at once; out of descriptors, accepting
    // waited for the clients' own time-outs and took a minute and more.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(service.Stop(), 0);
}

TEST(OpenFiles, AHardLimitTooLowStopsTheStartWithItsLine)
{
    const FinishedRun run = RunToEnd({"/usr/bin/prlimit", "--nofile=100:100", QUELLORY_SERVICE_PROGRAM,
                                      "--country-data", "none", "--listen", "127.0.0.1:0", "--data",
                                      QUELLORY_SERVICE_DATA, "--threads", "64", "--max-connections", "100"},
                                     std::chrono::seconds(60));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(
        WithoutTimeStamp(run.errors),
        "error cannot serve reason=\"the connections allowed need 420 open files, but the hard limit is 100: lower "
        "--max-connections or --threads, or raise the hard limit (LimitNOFILE=)\"\n");
    EXPECT_EQ(run.output, "");
}

} // namespace

namespace {

// A connection that the service closed at once, without an answer.
bool RefusedAtOnce(RawHttpClient &client)
{
    try {
        client.Send(Get("/healthz"));
    } catch (const std::runtime_error &) {
        return true;
    }
    return client.Closed();
}

// A service of each test's own: the connections of one test must not count against the next.
const std::vector<std::string> ShareOptions{"--max-connections", "8", "--max-connections-per-client", "3"};

// One address cannot take every connection: past its share its next one is closed, while another
// address is still served.
TEST(ConnectionShares, OneClientHoldsItsShareAlone)
{
    ServiceProcess service(ShareOptions);
    std::vector<std::unique_ptr<RawHttpClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawHttpClient>(service.Port(), "127.0.0.2"));
        held.back()->Send(Get("/healthz"));
        ASSERT_EQ(FirstLine(held.back()->Receive().body), "ok");
    }
    RawHttpClient oneTooMany(service.Port(), "127.0.0.2");
    EXPECT_TRUE(RefusedAtOnce(oneTooMany));

    RawHttpClient other(service.Port(), "127.0.0.3");
    other.Send(Get("/healthz"));
    EXPECT_EQ(FirstLine(other.Receive().body), "ok");

    // A connection given back is a share free again.
    held.pop_back();
    EXPECT_TRUE(ServedSoon(service.Port(), "127.0.0.2"));
}

// At the total cap, idle keep-alive connections make room: a new client is served, and the one that
// waited idle longest is the one closed.
TEST(ConnectionShares, IdleConnectionsMakeRoomAtTheCap)
{
    ServiceProcess service(ShareOptions);
    std::vector<std::unique_ptr<RawHttpClient>> idle;
    for (int i = 0; i < 8; ++i) {
        idle.push_back(std::make_unique<RawHttpClient>(service.Port(), ("127.0.1." + std::to_string(i + 1)).c_str()));
        idle.back()->Send(Get("/healthz"));
        ASSERT_EQ(FirstLine(idle.back()->Receive().body), "ok");
    }
    EXPECT_TRUE(ServedSoon(service.Port(), "127.0.2.1"));
    EXPECT_TRUE(idle.front()->Closed());
    // The others still hold their connections.
    idle.back()->Send(Get("/healthz"));
    EXPECT_EQ(FirstLine(idle.back()->Receive().body), "ok");
}

} // namespace
