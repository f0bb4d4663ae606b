// The HTTP server run in the test's own process, stopped by a call rather than a signal.
#include "httpbytes.h"
#include "httpserver.h"
#include "rawhttpclient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace service;
using namespace std::chrono_literals;

namespace {

// Counts what failed, by kind, and the connections opened and closed on each thread; any thread may
// count, and a test may wait for a count.
class FailureCounts : public ServerEvents
{
public:
    void ConnectionOpened() override
    {
        const std::lock_guard lock(m_mutex);
        ++m_openedOn[std::this_thread::get_id()];
    }
    void ConnectionClosed() override
    {
        const std::lock_guard lock(m_mutex);
        ++m_closedOn[std::this_thread::get_id()];
    }
    // How many connections each thread opened, and how many it closed.
    std::pair<std::map<std::thread::id, int>, std::map<std::thread::id, int>> ConnectionsByThread()
    {
        const std::lock_guard lock(m_mutex);
        return {m_openedOn, m_closedOn};
    }

    void Failed(ServerFailure failure, std::string_view, std::string_view) override
    {
        const std::lock_guard lock(m_mutex);
        ++m_counts[failure];
        m_changed.notify_all();
    }

    int Count(ServerFailure failure)
    {
        const std::lock_guard lock(m_mutex);
        return m_counts[failure];
    }

    // Whether failure reached count within a wide margin of time.
    bool WaitFor(ServerFailure failure, int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 30s, [&] { return m_counts[failure] >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<ServerFailure, int> m_counts;
    std::map<std::thread::id, int> m_openedOn;
    std::map<std::thread::id, int> m_closedOn;
};

// Holds the handler of /wait until the test lets it go.
class Gate
{
public:
    void PassWhenOpen()
    {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    void WaitUntilEntered()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered; });
    }
    void Open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

// A server on a free loopback port whose every answer is "done", but for /throw, whose handler
// throws, and /wait, whose handler waits for the gate.
// Far more than a loopback socket takes at once, with no byte like its neighbours.
const std::string &LargeBody()
{
    static const std::string body = [] {
        std::string text(std::size_t{16} << 20, '\0');
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = char('a' + i * 7 % 26);
        return text;
    }();
    return body;
}

class ServerInThisProcess
{
public:
    explicit ServerInThisProcess(ServerLimits limits = {}, unsigned threads = 2)
        : m_server(StartedOrFail(HttpServer::Start(
              ListenAddress{"127.0.0.1", 0}, limits, threads,
              [this](const ServiceRequest &request) {
                  if (request.target == "/throw")
                      throw std::runtime_error("the handler gave up");
                  if (request.target == "/wait")
                      gate.PassWhenOpen();
                  if (request.target == "/large")
                      return ServiceResponse{200, "text/plain", LargeBody()};
                  if (request.target.starts_with("/echo/"))
                      return ServiceResponse{200, "text/plain", std::string(request.target)};
                  return ServiceResponse{200, "text/plain", "done"};
              },
              [](const std::string &peer) { return peer; }, events)))
    {
    }
    ~ServerInThisProcess() { gate.Open(); }

    HttpServer &Server() { return *m_server; }
    std::uint16_t Port() const
    {
        const std::string address = m_server->ListeningAddress();
        return std::uint16_t(std::stoi(address.substr(address.rfind(':') + 1)));
    }

    FailureCounts events;
    Gate gate;

private:
    static std::unique_ptr<HttpServer> StartedOrFail(quellory::Result<std::unique_ptr<HttpServer>> started)
    {
        if (!started)
            throw std::runtime_error(started.Why());
        return std::move(started).Value();
    }

    std::unique_ptr<HttpServer> m_server;
};

class ThrowingHandler : public testing::TestWithParam<unsigned>
{
};

// What a handler throws ends its own connection, with a 500, and no other: the server goes on on
// every thread, and still stops when told.
TEST_P(ThrowingHandler, EndsItsConnectionAloneAndTheServerGoesOn)
{
    ServerInThisProcess serving({}, GetParam());
    std::jthread running([&] { serving.Server().Run(); });
    RawHttpClient bystander(serving.Port());
    for (int connection = 0; connection < 4; ++connection) {
        RawHttpClient failing(serving.Port());
        failing.Send(Get("/throw"));
        EXPECT_EQ(failing.Receive().head,
                  "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(failing.Closed());
    }
    bystander.Send(Get("/"));
    EXPECT_EQ(bystander.Receive().body, "done");
    EXPECT_EQ(serving.events.Count(ServerFailure::Work), 4);
    serving.Server().Stop();
}

INSTANTIATE_TEST_SUITE_P(Threads, ThrowingHandler, testing::Values(1u, 2u));

// A connection is made, served and ended on the thread that serves it, however soon its client is
// done: one that ended on the accepting thread would unlink its time limit from another thread's list
// while that thread walks it.
TEST(HttpServerThreads, EachConnectionEndsOnTheThreadThatMadeIt)
{
    ServerInThisProcess serving({}, 2);
    std::jthread running([&] { serving.Server().Run(); });
    std::atomic<int> served = 0;
    {
        // Clients at once, as a burst of short connections comes, one after another too.
        std::vector<std::jthread> clients;
        for (int i = 0; i < 4; ++i)
            clients.emplace_back([&] {
                for (int connection = 0; connection < 50; ++connection) {
                    try {
                        RawHttpClient client(serving.Port());
                        client.Send(Get("/", "Connection: close\r\n"));
                        if (client.Receive().body == "done" && client.Closed())
                            ++served;
                    } catch (const std::runtime_error &) {
                        // Counted as not served.
                    }
                }
            });
    }
    EXPECT_EQ(served, 200);
    serving.Server().Stop();
    running.join();
    const auto [opened, closed] = serving.events.ConnectionsByThread();
    EXPECT_EQ(opened.size(), 2u) << "connections on both threads";
    EXPECT_EQ(opened, closed);
}

TEST(HttpServerStop, LetsTheRequestUnderWayFinishAndClosesTheIdleOnes)
{
    ServerInThisProcess serving;
    const std::uint16_t port = serving.Port();
    std::size_t cut = 99;
    std::jthread running([&] { cut = serving.Server().Run(); });
    RawHttpClient idle(port);
    idle.Send(Get("/"));
    ASSERT_EQ(idle.Receive().body, "done");
    auto underWay = RequestUnderWay(port, "GET / HTTP/1.1\r\n");

    serving.Server().Stop();
    serving.Server().Stop();
    EXPECT_TRUE(idle.Closed());
    underWay->Send("Host: a\r\n\r\n");
    const RawResponse answer = underWay->Receive();
    EXPECT_EQ(answer.head,
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.body, "done");
    // As a client does on Connection: close; the server reads until then.
    EXPECT_TRUE(underWay->Closed());
    underWay.reset();
    running.join();
    EXPECT_EQ(cut, 0u);
}

TEST(HttpServerStop, BeforeRunMakesRunEndAtOnce)
{
    ServerInThisProcess serving;
    serving.Server().Stop();
    EXPECT_EQ(serving.Server().Run(), 0u);
}

TEST(HttpServerStop, CutsWhatIsOpenWhenTheDrainTimeRunsOut)
{
    ServerLimits limits;
    limits.drainTimeout = 200ms;
    ServerInThisProcess serving(limits);
    std::size_t cut = 0;
    std::jthread running([&] { cut = serving.Server().Run(); });
    const auto stalled = RequestUnderWay(serving.Port(), "GET / HTTP/1.1\r\n");
    serving.Server().Stop();
    running.join();
    EXPECT_EQ(cut, 1u);
}

// A client that resets its connection is counted where it was: waiting for a request, in the
// middle of a head, or while its answer was made.
TEST(HttpServerFailures, AReadOrWriteCutByAResetIsCountedAndTheServerGoesOn)
{
    ServerInThisProcess serving;
    std::jthread running([&] { serving.Server().Run(); });
    RawHttpClient waiting(serving.Port());
    waiting.Send(Get("/"));
    ASSERT_EQ(waiting.Receive().body, "done");
    waiting.Reset();
    ASSERT_TRUE(serving.events.WaitFor(ServerFailure::Read, 1));
    RequestUnderWay(serving.Port(), "GET / HTTP/1.1\r\n")->Reset();
    ASSERT_TRUE(serving.events.WaitFor(ServerFailure::Read, 2));

    RawHttpClient answered(serving.Port());
    answered.Send(Get("/wait"));
    serving.gate.WaitUntilEntered();
    answered.Reset();
    serving.gate.Open();
    ASSERT_TRUE(serving.events.WaitFor(ServerFailure::Write, 1));
    EXPECT_EQ(serving.events.Count(ServerFailure::Read), 2);
    EXPECT_EQ(serving.events.Count(ServerFailure::Work), 0);

    RawHttpClient after(serving.Port());
    after.Send(Get("/"));
    EXPECT_EQ(after.Receive().body, "done");
    serving.Server().Stop();
}

// The descriptor that listens on port in this process.
int ListeningDescriptor(std::uint16_t port)
{
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int descriptor = std::stoi(entry.path().filename().string());
        sockaddr_in address{};
        socklen_t size = sizeof address;
        int listening = 0;
        socklen_t flagSize = sizeof listening;
        if (getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &size) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port &&
            getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagSize) == 0 && listening)
            return descriptor;
    }
    return -1;
}

// A listener that fails for good (here it no longer listens: every accept is EINVAL) is tried again
// after ever longer pauses, not at once in a loop, and the server still stops when told.
TEST(HttpServerFailures, AFailingAcceptBacksOffAndTheServerStillStops)
{
    ServerInThisProcess serving;
    std::jthread running([&] { serving.Server().Run(); });
    const int listener = ListeningDescriptor(serving.Port());
    ASSERT_GE(listener, 0);
    ASSERT_EQ(shutdown(listener, SHUT_RD), 0);
    ASSERT_TRUE(serving.events.WaitFor(ServerFailure::Accept, 1));
    std::this_thread::sleep_for(1500ms);
    // 10 ms, doubled up to 640 ms: 7 tries in the first 1.5 s, however fast or slow the machine.
    EXPECT_LE(serving.events.Count(ServerFailure::Accept), 10);
    serving.Server().Stop();
    running.join();
}

// The bytes of the heap in use now.
std::int64_t HeapInUse() { return std::int64_t(mallinfo2().uordblks); }

// A kept-alive connection that waits holds no buffer as large as the largest head it read: a
// thousand idle connections would hold them all.
// An answer is written at once as far as the socket takes it, the rest as it makes room, and the
// request that came with it is answered after it, whole and in order.
TEST(HttpServerWrites, AnAnswerLargerThanTheSocketTakesComesWholeBeforeTheNext)
{
    ServerInThisProcess serving;
    std::jthread running([&] { serving.Server().Run(); });
    RawHttpClient client(serving.Port());
    client.Send(Get("/large") + Get("/echo/after"));
    EXPECT_TRUE(client.Receive().body == LargeBody());
    EXPECT_EQ(client.Receive().body, "/echo/after");
    serving.Server().Stop();
}

// Many requests sent together are answered one after another, each once, in their order.
TEST(HttpServerWrites, AnswersALongRunOfRequestsSentTogetherInOrder)
{
    constexpr int Requests = 300;
    ServerInThisProcess serving;
    std::jthread running([&] { serving.Server().Run(); });
    RawHttpClient client(serving.Port());
    std::string together;
    for (int i = 0; i < Requests; ++i)
        together += Get("/echo/" + std::to_string(i));
    client.Send(together);
    for (int i = 0; i < Requests; ++i)
        ASSERT_EQ(client.Receive().body, "/echo/" + std::to_string(i));
    serving.Server().Stop();
}

TEST(HttpServerMemory, AnIdleConnectionGivesBackItsLargeHeadsBuffer)
{
    constexpr int Connections = 200;
    constexpr std::int64_t Padding = 7000;
    // Kept open well past the wait below.
    ServerLimits limits;
    limits.idleTimeout = 10min;
    ServerInThisProcess serving(limits);
    std::jthread running([&] { serving.Server().Run(); });
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    const std::string request = Get("/", "X-Padding: " + std::string(Padding, 'a') + "\r\n");
    const std::int64_t before = HeapInUse();
    for (int i = 0; i < Connections; ++i) {
        clients.push_back(std::make_unique<RawHttpClient>(serving.Port()));
        clients.back()->Send(request);
        ASSERT_EQ(clients.back()->Receive().body, "done");
    }
    // Each waiting connection takes about 2.6 KB here; holding its head's room too, it took 14 KB.
    // The last answers may be written before their connections wait: a wide margin of time.
    constexpr std::int64_t Bound = Connections * Padding / 2;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (HeapInUse() - before > Bound && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_LE(HeapInUse() - before, Bound) << (HeapInUse() - before) / Connections << " bytes a connection";
    serving.Server().Stop();
}

} // namespace
