// The service started as systemd starts it from a socket unit: the listening socket is already open,
// handed over as descriptor 3 with LISTEN_PID and LISTEN_FDS, and the service may end when idle and be
// started again by the next connection.
#include "httpbytes.h"
#include "rawhttpclient.h"
#include "serviceprocess.h"
#include "spawnedprogram.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A listening socket on a free port of 127.0.0.1 that the test holds, as systemd holds a socket
// unit's; children inherit it.
class HeldSocket
{
public:
    HeldSocket()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            listen(m_socket, 16) != 0 || getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
    }
    ~HeldSocket() { close(m_socket); }
    HeldSocket(const HeldSocket &) = delete;
    HeldSocket &operator=(const HeldSocket &) = delete;

    int Descriptor() const { return m_socket; }
    std::uint16_t Port() const { return m_port; }

private:
    int m_socket = -1;
    std::uint16_t m_port = 0;
};

// Words that start the program as systemd would: what descriptor 3 is to be (a shell redirection),
// the variables set for the program's own process id.
std::vector<std::string> Activating(const std::string &descriptorThree, const std::string &count = "1")
{
    return {"/bin/bash", "-c",
            "exec 3" + descriptorThree + "; export LISTEN_PID=$$ LISTEN_FDS=" + count + "; exec \"$@\"", "bash"};
}

std::vector<std::string> ActivatedBy(const HeldSocket &held)
{
    return Activating("<&" + std::to_string(held.Descriptor()));
}

TEST(SocketActivation, ServesOnThePassedSocketEndsWhenIdleAndTheNextStartTakesWhatWaited)
{
    const HeldSocket held;
    // --listen names another address: the passed socket wins.
    ServiceProcess first({"--exit-when-idle", "0.3"}, ActivatedBy(held));
    EXPECT_EQ(first.Port(), held.Port());
    const std::string started = first.NextLogLine();
    EXPECT_NE(started.find(" socket=systemd "), std::string::npos) << started;
    EXPECT_NE(started.find(" exit-when-idle=0.3 "), std::string::npos) << started;
    {
        RawHttpClient client(held.Port());
        client.Send(Get("/ip.asp"));
        EXPECT_EQ(client.Receive().body, "127.0.0.1");
    }
    EXPECT_EQ(first.WaitForExit(), 0);
    const std::string log = first.LogAfterExit();
    EXPECT_NE(log.find("info stopping: no connection for the idle time exit-when-idle=0.3"), std::string::npos) << log;

    // The socket outlives the service: a connection made now waits in its queue for the next start.
    RawHttpClient waiting(held.Port());
    waiting.Send(Get("/ip.asp"));
    ServiceProcess second({"--exit-when-idle", "0.3"}, ActivatedBy(held));
    EXPECT_EQ(waiting.Receive().body, "127.0.0.1");
    EXPECT_EQ(second.Stop(), 0);
}

// No stop while a connection is open, however long it waits between its requests.
TEST(SocketActivation, AnOpenConnectionKeepsTheServiceRunning)
{
    const HeldSocket held;
    ServiceProcess service({"--exit-when-idle", "0.1"}, ActivatedBy(held));
    RawHttpClient client(held.Port());
    for (int request = 0; request < 3; ++request) {
        std::this_thread::sleep_for(300ms);
        client.Send(Get("/ip.asp"));
        EXPECT_EQ(client.Receive().body, "127.0.0.1");
    }
    EXPECT_EQ(service.Stop(), 0);
}

struct PassedCase
{
    std::string name;
    std::string descriptorThree;
    std::string count;
    std::string says;
};

class PassedSomethingElse : public testing::TestWithParam<PassedCase>
{
};

// What cannot be served on stops the start with one line, rather than listening elsewhere.
TEST_P(PassedSomethingElse, RefusesToStart)
{
    const HeldSocket held;
    const std::string three =
        GetParam().descriptorThree.empty() ? "<&" + std::to_string(held.Descriptor()) : GetParam().descriptorThree;
    std::vector<std::string> words = Activating(three, GetParam().count);
    for (const std::string word : {QUELLORY_SERVICE_PROGRAM, "--country-data", "none", "--listen", "127.0.0.1:0",
                                   "--data", QUELLORY_SERVICE_DATA})
        words.push_back(word);
    const FinishedRun run = RunToEnd(words, 60s);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_NE(run.errors.find("error cannot serve reason=\"" + GetParam().says), std::string::npos) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Service, PassedSomethingElse,
    testing::Values(PassedCase{"AFile", "</dev/null", "1",
                               "the socket that systemd passed is not a listening TCP socket"},
                    PassedCase{"TwoSockets", "", "2", "systemd passed 2 sockets; the service serves on one"},
                    PassedCase{"CountNotANumber", "", "1x", "LISTEN_FDS is not a number of sockets: 1x"},
                    PassedCase{"NegativeCount", "", "-1", "LISTEN_FDS is not a number of sockets: -1"}),
    [](const testing::TestParamInfo<PassedCase> &info) { return info.param.name; });

// Variables inherited from a parent that systemd started name the parent: they pass nothing here.
TEST(SocketActivation, VariablesForAnotherProcessAreLeftAlone)
{
    ServiceProcess service({}, {"/usr/bin/env", "LISTEN_PID=1", "LISTEN_FDS=1"});
    EXPECT_NE(service.NextLogLine().find(" socket=own "), std::string::npos);
    EXPECT_EQ(service.Stop(), 0);
}

} // namespace
