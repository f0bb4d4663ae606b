// The real program's lists as streams: answers that go out while the input waits, and an exit status
// that tells when the answers could not be written or the list could not be read.
#include "locationservice.h"
#include "loopbackserver.h"
#include "spawnedprogram.h"
#include "terminalprogram.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

const std::string LocationAnswer = LengthFramedAnswer(LocationServiceJson);
const std::string AnswerLine = "\tExamplia\tEast\tNorth\tRiverton\tNetCo\n";

// Reads descriptor up to and with the first line break, or what came until the deadline.
std::string ReadLine(int descriptor, std::chrono::steady_clock::time_point deadline)
{
    std::string line;
    while (!line.ends_with('\n')) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{descriptor, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, int(left.count())) != 1)
            break;
        char byte = 0;
        if (read(descriptor, &byte, 1) != 1)
            break;
        line += byte;
    }
    return line;
}

// Runs the program on a pipe that stays open, and reads each written line's answer before the next
// line is written.
void ExpectEachAnswerBeforeTheNextLine(const std::string &base, const std::vector<std::string> &options,
                                       const std::vector<std::pair<std::string, std::string>> &lines)
{
    const std::string fifo = testing::TempDir() + "quellory-list-" + std::to_string(getpid());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Read and write, so that neither this open nor the program's waits for the other end.
    const int list = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(list, 0);
    const SpawnedProgram program = Spawn(ProgramWords(base, options), fifo);
    const auto deadline = std::chrono::steady_clock::now() + 1min;
    for (const auto &[written, answered] : lines) {
        ASSERT_EQ(write(list, (written + "\n").data(), written.size() + 1), ssize_t(written.size() + 1));
        EXPECT_EQ(ReadLine(program.output, deadline), answered) << options.back();
    }
    close(list);
    EXPECT_EQ(Reap(program.pid, deadline), 0) << options.back();
    close(program.output);
    close(program.errors);
    unlink(fifo.c_str());
}

// A list, or a text to annotate, from a pipe that stays open: each line is out before the next comes.
TEST(LiveList, AnswersEachLineWhileTheInputWaits)
{
    LoopbackServer server(WholeAnswer(LocationAnswer));
    const std::string place = " [Examplia East North Riverton NetCo]";
    const struct
    {
        std::vector<std::string> options;
        std::vector<std::pair<std::string, std::string>> lines; // written, then answered
    } cases[] = {
        {{"--lookup", "-", "--jobs", "1"},
         {{"192.0.2.7", "192.0.2.7" + AnswerLine}, {"192.0.2.8", "192.0.2.8" + AnswerLine}}},
        {{"--lookup", "-", "--jobs", "4"},
         {{"192.0.2.7", "192.0.2.7" + AnswerLine}, {"192.0.2.8", "192.0.2.8" + AnswerLine}}},
        {{"--annotate"},
         {{"from 192.0.2.7 on", "from 192.0.2.7" + place + " on\n"}, {"192.0.2.8:80", "192.0.2.8" + place + ":80\n"}}},
    };
    for (const auto &row : cases)
        ExpectEachAnswerBeforeTheNextLine(Utf8(server.BaseUrl()), row.options, row.lines);
}

// The same from a data file, on one thread and on two: each answer as a whole list answers it.
TEST(LiveList, FromDataAnswersEachLineWhileTheInputWaits)
{
    const std::vector<std::string> addresses{"1.2.3.4", "8.8.8.8", "114.114.114.114"};
    for (const char *jobs : {"1", "4"}) {
        const std::vector<std::string> options{"--lookup",       "-",   "--jobs", jobs, "--data", QUELLORY_SERVICE_DATA,
                                               "--country-data", "none"};
        std::string list;
        for (const std::string &address : addresses)
            list += address + "\n";
        const InputFile whole(list);
        const std::vector<std::string> answers = Lines(RunProgram("http://127.0.0.1:9", options, whole.Path()).output);
        ASSERT_EQ(answers.size(), addresses.size());
        std::vector<std::pair<std::string, std::string>> lines;
        for (std::size_t index = 0; index < addresses.size(); ++index)
            lines.emplace_back(addresses[index], answers[index] + "\n");
        ExpectEachAnswerBeforeTheNextLine("http://127.0.0.1:9", options, lines);
    }
}

// The program's words run by a shell whose script is given first, the words after it as "$@".
FinishedRun RunInShell(const std::string &script, const std::vector<std::string> &programOptions,
                       const std::string &base, const std::string &input = "/dev/null")
{
    std::vector<std::string> words{"/bin/bash", "-c", script, "bash"};
    const std::vector<std::string> program = ProgramWords(base, programOptions);
    words.insert(words.end(), program.begin(), program.end());
    return RunToEnd(words, 1min, input);
}

TEST(UnwritableAnswers, EndWithStatusOneAndSayWhy)
{
    LoopbackServer location(WholeAnswer(LocationAnswer));
    LoopbackServer echo(WholeAnswer(LengthFramedAnswer("203.0.113.7")));
    const InputFile list("192.0.2.7\n192.0.2.8\n");
    const std::vector<std::vector<std::string>> optionSets{{"--lookup", "192.0.2.7"},
                                                           {"--lookup", "192.0.2.7", "--json"},
                                                           {"--lookup", "-"},
                                                           {"--my-address"},
                                                           {"--annotate"}};
    for (const std::vector<std::string> &options : optionSets) {
        const LoopbackServer &server = options[0] == "--my-address" ? echo : location;
        const FinishedRun run = RunInShell(R"(exec "$@" >/dev/full)", options, Utf8(server.BaseUrl()), list.Path());
        EXPECT_EQ(run.exitStatus, 1) << options[0];
        EXPECT_EQ(run.errors, "quellory: the answers cannot be written: No space left on device\n") << options[0];
    }
}

// With SIGPIPE ignored, as some shells and services start their children, a reader that went away
// ends the list at once instead of after every lookup.
TEST(UnwritableAnswers, AReaderThatLeftStopsTheLookups)
{
    constexpr int Count = 2000;
    // Slow enough that the list would take seconds to the end.
    LoopbackServer server([](const std::string &) {
        return CannedAnswer{{{5ms, LocationAnswer}}, AfterAnswer::Close};
    });
    std::string addresses;
    for (int i = 0; i < Count; ++i)
        addresses += "192.0." + std::to_string(i / 256) + "." + std::to_string(i % 256) + "\n";
    const InputFile list(addresses);
    const FinishedRun run = RunInShell(R"(trap '' PIPE; "$@" | head -n 1; echo "status ${PIPESTATUS[0]}" >&2)",
                                       {"--lookup", "-"}, Utf8(server.BaseUrl()), list.Path());
    EXPECT_EQ(run.output, "192.0.0.0" + AnswerLine);
    EXPECT_EQ(run.errors, "quellory: the answers cannot be written: Broken pipe\nstatus 1\n");
    EXPECT_LT(server.ReceivedHeads().size(), std::size_t(Count));
}

// Where no display is (over SSH, in cron, in a container), a command line that cannot be followed
// still gives one line and status 2, and help and version that cannot be written give status 1.
TEST(WithoutDisplay, ABadCommandLineIsOneLine)
{
    const struct
    {
        std::vector<std::string> words;
        int status;
        std::string errors;
    } cases[] = {
        {{"--bogus"}, 2, "quellory: Unknown option 'bogus'. (see --help)\n"},
        {{"-lookup", "1.2.3.4"}, 2, "quellory: Unknown options: l, o, o, k, u, p. (see --help)\n"},
        {{"--json"}, 2, "quellory: --json and --jobs go with --lookup or --my-address\n"},
        {{"--annotate", "--my-address"}, 2, "quellory: --annotate goes without --lookup and --my-address\n"},
        {{"QUELLORY_SERVICE=ftp://x"},
         2,
         "quellory: QUELLORY_SERVICE: the service address \"ftp://x\" has a scheme other than http and https\n"},
    };
    for (const auto &row : cases) {
        std::vector<std::string> words{"/usr/bin/env",    "-u", "DISPLAY",        "-u",
                                       "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
        const bool variable = row.words.front().find('=') != std::string::npos;
        words.insert(words.end(), row.words.begin(), row.words.begin() + (variable ? 1 : 0));
        words.push_back(QUELLORY_PROGRAM);
        words.insert(words.end(), row.words.begin() + (variable ? 1 : 0), row.words.end());
        const FinishedRun run = RunToEnd(words, 1min);
        EXPECT_EQ(run.exitStatus, row.status) << row.words.front();
        EXPECT_EQ(run.output, "") << row.words.front();
        EXPECT_EQ(run.errors, row.errors);
    }
    for (const std::string option : {"--help", "--version"}) {
        const FinishedRun run = RunInShell(R"(exec "$@" >/dev/full)", {option}, "http://127.0.0.1:9");
        EXPECT_EQ(run.exitStatus, 1) << option;
        EXPECT_EQ(run.errors, "quellory: the text cannot be written: No space left on device\n") << option;
    }
}

// What a service sends is checked before it reaches the terminal.
TEST(ServiceText, ControlCharactersAreReplacedInEveryFormat)
{
    const std::string json =
        R"({"data":{"country":"\u001b[2J","country_id":"\u001b]0;X","area":"\u009b31m","a3":"","region":"R",)"
        R"("a5":"","city":"\u0007","a7":"","a8":"","a9":"","isp":"I","a11":"","ip":"192.0.2.7"}})";
    LoopbackServer server(WholeAnswer(LengthFramedAnswer(json)));
    const std::string base = Utf8(server.BaseUrl());
    EXPECT_EQ(RunProgram(base, {"--lookup", "192.0.2.7"}).output, "\uFFFD[2J\n\uFFFD31m\nR\n\uFFFD\nI\n192.0.2.7\n");
    const InputFile list("192.0.2.7\n");
    EXPECT_EQ(RunProgram(base, {"--lookup", "-"}, list.Path()).output,
              "192.0.2.7\t\uFFFD[2J\t\uFFFD31m\tR\t\uFFFD\tI\n");
    EXPECT_EQ(RunProgram(base, {"--lookup", "192.0.2.7", "--json"}).output,
              R"({"address":"192.0.2.7","country":"\u001b[2J","area":"\u009b31m","region":"R","city":"\u0007",)"
              R"("operator":"I","country_id":"\u001b]0;X"})"
              "\n");
}

// JSON defines no charset parameter: an answer without one is UTF-8, not ISO-8859-1.
TEST(ServiceText, JsonWithoutACharsetIsUtf8)
{
    const std::string json =
        R"({"data":{"country":"中国","a1":"","area":"华南","a3":"","region":"广东省",)"
        R"("a5":"","city":"广州市","a7":"","a8":"","a9":"","isp":"电信","a11":"","ip":"202.96.128.86"}})";
    LoopbackServer server(WholeAnswer("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                      std::to_string(json.size()) + "\r\n\r\n" + json));
    const FinishedRun run = RunProgram(Utf8(server.BaseUrl()), {"--lookup", "202.96.128.86"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.output, "中国\n华南\n广东省\n广州市\n电信\n202.96.128.86\n");
}

TEST(ServiceText, OwnAddressIsOnlyAnAddress)
{
    const struct
    {
        std::string answer;
        int status;
        std::string output;
        std::string why;
    } cases[] = {
        {LengthFramedAnswer("203.0.113.7\r\n"), 0, "203.0.113.7\n", ""},
        {LengthFramedAnswer("2001:db8::7"), 0, "2001:db8::7\n", ""},
        {LengthFramedAnswer("<html><body>Your address</body></html>"), 1, "", "the answer is not an address"},
        {LengthFramedAnswer("\x1b]0;owned\x07"), 1, "", "the answer is not an address"},
        // Shorter than its length says: the window would take it; a script must not.
        {"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n203.0.11", 1, "", "the answer broke off"},
    };
    for (const auto &row : cases) {
        LoopbackServer echo(WholeAnswer(row.answer));
        const FinishedRun run = RunProgram(Utf8(echo.BaseUrl()), {"--my-address"});
        EXPECT_EQ(run.exitStatus, row.status) << row.answer;
        EXPECT_EQ(run.output, row.output) << row.answer;
        EXPECT_EQ(run.errors, row.why.empty()
                                  ? ""
                                  : "quellory: own address: " + row.why + " (service " + Utf8(echo.BaseUrl()) + ")\n");
    }
}

TEST(ServiceText, ALocationCutShortFails)
{
    const std::string body(LocationServiceJson);
    LoopbackServer server(
        WholeAnswer("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() + 10) + "\r\n\r\n" + body));
    const FinishedRun run = RunProgram(Utf8(server.BaseUrl()), {"--lookup", "192.0.2.7"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "quellory: 192.0.2.7: the answer broke off (service " + Utf8(server.BaseUrl()) + ")\n");
}

// A single address and a list line are taken alike: blanks around them count for nothing, and a list
// line too long to be an address is refused where it stands, never cut into one.
TEST(AddressText, IsTrimmedAlikeAndALongLineIsRefusedInPlace)
{
    LoopbackServer server(WholeAnswer(LocationAnswer));
    const std::string base = Utf8(server.BaseUrl());
    const FinishedRun one = RunProgram(base, {"--lookup", " 192.0.2.7\t"});
    EXPECT_EQ(one.exitStatus, 0) << one.errors;
    EXPECT_EQ(one.output, "Examplia\nEast\nNorth\nRiverton\nNetCo\n192.0.2.7\n");

    const InputFile list(" 192.0.2.7 \n8.8.8.8" + std::string(2000, ' ') + "not-an-address\n192.0.2.8\n");
    const FinishedRun run = RunProgram(base, {"--lookup", "-", "--json", "--jobs", "1"}, list.Path());
    EXPECT_EQ(run.exitStatus, 1);
    const std::vector<std::string> lines = Lines(run.output);
    ASSERT_EQ(lines.size(), 3u) << run.output;
    EXPECT_EQ(lines[1], R"({"address":"8.8.8.8","error":"the line is longer than 1024 bytes"})");
    const std::vector<std::string> heads = server.ReceivedHeads();
    ASSERT_EQ(heads.size(), 3u);
    for (const std::string &head : heads)
        EXPECT_EQ(head.find("8.8.8.8"), std::string::npos) << head;
}

// Out of the box, with no service chosen, the failure says how to choose one. The maker's host is
// asked in a network namespace of the test's own, where no name resolves and nothing is reached.
TEST(OutOfTheBox, AFailureSaysHowToChooseAService)
{
    if (RunToEnd({"/usr/bin/unshare", "--net", "true"}, 1min).exitStatus != 0)
        GTEST_SKIP() << "no network namespace can be made here (unshare --net)";
    const FinishedRun run = RunToEnd({"/usr/bin/unshare", "--net", "/usr/bin/env", "-u", "QUELLORY_SERVICE", "-u",
                                      "DISPLAY", "XDG_CONFIG_HOME=/nonexistent", "XDG_CONFIG_DIRS=/nonexistent",
                                      QUELLORY_PROGRAM, "--lookup", "192.0.2.7"},
                                     1min);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(run.errors.starts_with("quellory: 192.0.2.7: ")) << run.errors;
    EXPECT_TRUE(run.errors.ends_with("); choose a service with --service URL or QUELLORY_SERVICE (see --help)\n"))
        << run.errors;
    EXPECT_NE(run.errors.find("(service http://www.quellory.com)"), std::string::npos) << run.errors;
}

TEST(UnreadableList, IsAFailureWithOneLine)
{
    LoopbackServer server(WholeAnswer(LocationAnswer));
    const FinishedRun run = RunProgram(Utf8(server.BaseUrl()), {"--lookup", "-"}, "/");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "quellory: the list of addresses cannot be read: Is a directory\n");
    // Started without standard input at all: no file the program opens takes its place.
    const FinishedRun closed = RunInShell(R"(exec "$@" <&-)", {"--lookup", "-"}, Utf8(server.BaseUrl()));
    EXPECT_EQ(closed.exitStatus, 1);
    EXPECT_EQ(closed.output, "");
    EXPECT_EQ(closed.errors, "quellory: the list of addresses cannot be read: Bad file descriptor\n");
}

// Answers and progress on one terminal (a pseudo-terminal that script(1) gives): the progress line is
// taken off before each answer line, so that none starts behind it.
TEST(ProgressLine, IsErasedBeforeEachAnswerOnTheSameTerminal)
{
    LoopbackServer server([](const std::string &) {
        return CannedAnswer{{{10ms, LocationAnswer}}, AfterAnswer::Close};
    });
    std::string addresses;
    for (int i = 0; i < 100; ++i)
        addresses += "192.0.2." + std::to_string(i) + "\n";
    const InputFile list(addresses);
    std::string command;
    for (const std::string &word : ProgramWords(Utf8(server.BaseUrl()), {"--lookup", "-", "--jobs", "1"}))
        command += "'" + word + "' ";
    const FinishedRun run = RunToEnd(
        {"/usr/bin/script", "--quiet", "--return", "--command", command + "<" + list.Path(), "/dev/null"}, 1min);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const std::regex progress("\r[0-9]+ looked up, [0-9]+ failed");
    const auto drawn =
        std::distance(std::sregex_iterator(run.output.begin(), run.output.end(), progress), std::sregex_iterator());
    EXPECT_GT(drawn, 0) << "the list ended before any progress was shown";
    // Each drawing is taken off before anything else comes.
    const std::regex leftStanding("\r[0-9]+ looked up, [0-9]+ failed(?!\r\x1b\\[K)");
    EXPECT_FALSE(std::regex_search(run.output, leftStanding)) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\t'), 5 * 100);
}

} // namespace
