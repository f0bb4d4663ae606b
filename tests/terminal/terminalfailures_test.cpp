// The real program's lists against services that fail them: one that stops mid-list, one that never
// answers, one that limits the rate; each failure is told, a rate limit is waited for, and a service
// that cannot be reached ends the list within seconds.
#include "locationservice.h"
#include "loopbackserver.h"
#include "serviceprocess.h"
#include "terminalprogram.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

const std::string LocationAnswer = LengthFramedAnswer(LocationServiceJson);
const std::string AnswerLine = "\tExamplia\tEast\tNorth\tRiverton\tNetCo";

std::string Addresses(int count)
{
    std::string list;
    for (int i = 0; i < count; ++i)
        list += "192.0." + std::to_string(i / 256) + "." + std::to_string(i % 256) + "\n";
    return list;
}

// A service that stops taking connections mid-list: the answers so far stay, the addresses asked
// meanwhile fail with their reason, and the list ends with one line instead of empty lines for the rest.
TEST(ServiceGone, MidListEndsTheListWithinSeconds)
{
    auto server = std::make_unique<LoopbackServer>(WholeAnswer(LocationAnswer));
    const std::string base = Utf8(server->BaseUrl());
    const InputFile list(Addresses(5000));
    const auto started = std::chrono::steady_clock::now();
    auto run = std::async(std::launch::async, [&] {
        return RunProgram(base, {"--lookup", "-", "--timeout", "1"}, list.Path());
    });
    const auto deadline = started + 30s;
    while (server->ReceivedHeads().size() < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    server.reset(); // the port now refuses connections
    const FinishedRun finished = run.get();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    EXPECT_EQ(finished.exitStatus, 1);
    const std::vector<std::string> lines = Lines(finished.output);
    EXPECT_GE(lines.size(), 20u);
    EXPECT_LT(lines.size(), 5000u);
    EXPECT_EQ(lines.front(), "192.0.0.0" + AnswerLine);
    const std::vector<std::string> errors = Lines(finished.errors);
    ASSERT_GE(errors.size(), 2u) << finished.errors;
    EXPECT_EQ(errors.back(), "quellory: the list ends after " + std::to_string(lines.size()) +
                                 " addresses: the service could not be reached for several seconds (service " + base +
                                 ")");
    // The addresses asked meanwhile were asked again until then.
    EXPECT_NE(finished.errors.find("addresses failed: "), std::string::npos) << finished.errors;
    EXPECT_NE(finished.errors.find("no connection to the service could be made, still after "), std::string::npos)
        << finished.errors;
}

// A service that takes connections and never answers costs each job its time limit, twice at most,
// however long the list.
TEST(ServiceGone, ThatNeverAnswersEndsTheList)
{
    LoopbackServer server(CannedAnswer{{}, AfterAnswer::Hang});
    const InputFile list(Addresses(200));
    const auto started = std::chrono::steady_clock::now();
    const FinishedRun run =
        RunProgram(Utf8(server.BaseUrl()), {"--lookup", "-", "--timeout", "1", "--jobs", "2"}, list.Path());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    EXPECT_EQ(run.exitStatus, 1);
    const std::vector<std::string> lines = Lines(run.output);
    EXPECT_LT(lines.size(), 20u);
    for (const std::string &line : lines)
        EXPECT_TRUE(line.ends_with("\t\t\t\t\t")) << line;
    EXPECT_NE(run.errors.find("the service did not answer in time"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("the list ends after"), std::string::npos) << run.errors;

    // One address alone fails once its time is up.
    const FinishedRun one = RunProgram(Utf8(server.BaseUrl()), {"--lookup", "192.0.2.1", "--timeout", "1"});
    EXPECT_EQ(one.exitStatus, 1);
    EXPECT_NE(one.errors.find("192.0.2.1: the service did not answer in time"), std::string::npos) << one.errors;
}

// Every other request is turned away for its rate, with Retry-After or without: each address is asked
// again after the wait, and every one is answered.
TEST(RateLimit, IsWaitedForAndEveryAddressAnswered)
{
    for (const std::string retryAfter : {"Retry-After: 1\r\n", ""}) {
        std::atomic<int> requests = 0;
        LoopbackServer server([&](const std::string &) {
            if (requests++ % 2 == 0)
                return WholeAnswer("HTTP/1.1 429 Too Many Requests\r\n" + retryAfter + "Content-Length: 0\r\n\r\n");
            return WholeAnswer(LocationAnswer);
        });
        const InputFile list(Addresses(4));
        const auto started = std::chrono::steady_clock::now();
        const FinishedRun run = RunProgram(Utf8(server.BaseUrl()), {"--lookup", "-", "--jobs", "1"}, list.Path());
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(Lines(run.output), Lines("192.0.0.0" + AnswerLine + "\n192.0.0.1" + AnswerLine + "\n192.0.0.2" +
                                           AnswerLine + "\n192.0.0.3" + AnswerLine + "\n"));
        // Each address asked twice, the second time after a wait of a second at least.
        const std::vector<std::string> heads = server.ReceivedHeads();
        ASSERT_EQ(heads.size(), 8u);
        for (std::size_t i = 0; i < heads.size(); ++i)
            EXPECT_NE(heads[i].find("ip=192.0.0." + std::to_string(i / 2) + " "), std::string::npos) << heads[i];
        EXPECT_GE(std::chrono::steady_clock::now() - started, 4s);
    }
}

// The service itself, limited to 50 a second after a burst of 10: a list of 200 is answered whole,
// at that rate. The first refusal tells the rate, which the jobs then keep to between them; waiting
// out each refusal instead would let only a burst through a second, 10 a second, 20 s in all.
TEST(RateLimit, OfTheServiceIsKeptToAndTheListAnswered)
{
    ServiceProcess service({"--rate-limit", "50", "--rate-burst", "10"});
    const InputFile list(Addresses(200));
    const auto started = std::chrono::steady_clock::now();
    const FinishedRun run = RunProgram(Utf8(service.BaseUrl()), {"--lookup", "-"}, list.Path());
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(Lines(run.output).size(), 200u);
    // About 5 s: the burst, a second's wait, then 190 at the rate.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
}

} // namespace
