// The HTTP server run in the test's own process, stopped by a call rather than a signal.
#include "httpbytes.h"
#include "httpserver.h"
#include "rawhttpclient.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace service;
using namespace std::chrono_literals;

namespace {

// A server on a free loopback port whose every answer is "done".
class ServerInThisProcess
{
public:
    explicit ServerInThisProcess(ServerLimits limits = {})
        : m_server(
              ListenAddress{"127.0.0.1", 0}, limits, 2,
              [](const ServiceRequest &) {
                  return ServiceResponse{200, "text/plain", "done"};
              },
              [](const std::string &peer) { return peer; }, m_events)
    {
    }

    HttpServer &Server() { return m_server; }
    std::uint16_t Port() const
    {
        const std::string address = m_server.ListeningAddress();
        return std::uint16_t(std::stoi(address.substr(address.rfind(':') + 1)));
    }

private:
    ServerEvents m_events;
    HttpServer m_server;
};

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
