// The HTTP server run in the test's own process, stopped by a call rather than a signal.
#include "httpbytes.h"
#include "httpserver.h"
#include "rawhttpclient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace service;
using namespace std::chrono_literals;

namespace {

// A server on a free loopback port whose every answer is "done".
// Counts the connections whose work failed.
class FailureCount : public ServerEvents
{
public:
    void WorkFailed(std::string_view) override { ++m_failures; }
    int Failures() const { return m_failures; }

private:
    std::atomic<int> m_failures = 0;
};

// A server on a free loopback port whose every answer is "done", but for /throw, whose handler throws.
class ServerInThisProcess
{
public:
    explicit ServerInThisProcess(ServerLimits limits = {}, unsigned threads = 2)
        : m_server(
              ListenAddress{"127.0.0.1", 0}, limits, threads,
              [](const ServiceRequest &request) {
                  if (request.target == "/throw")
                      throw std::runtime_error("the handler gave up");
                  return ServiceResponse{200, "text/plain", "done"};
              },
              [](const std::string &peer) { return peer; }, m_events)
    {
    }

    int Failures() const { return m_events.Failures(); }

    HttpServer &Server() { return m_server; }
    std::uint16_t Port() const
    {
        const std::string address = m_server.ListeningAddress();
        return std::uint16_t(std::stoi(address.substr(address.rfind(':') + 1)));
    }

private:
    FailureCount m_events;
    HttpServer m_server;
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
    EXPECT_EQ(serving.Failures(), 4);
    serving.Server().Stop();
}

INSTANTIATE_TEST_SUITE_P(Threads, ThrowingHandler, testing::Values(1u, 2u));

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

} // namespace
