// The real program's lookups from a terminal, against loopback servers of the tests' own and against
// the service; none of them opens a window or needs a display.
#include "locationservice.h"
#include "loopbackserver.h"
#include "sharedservice.h"
#include "spawnedprogram.h"
#include "terminalprogram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

const std::string LocationAnswer = LengthFramedAnswer(LocationServiceJson);

TEST(OneAddress, PrintsTheSixLinesOfTheWindow)
{
    LoopbackServer server(WholeAnswer(LocationAnswer));
    // The base has a path of its own, to show that it is kept in front of the service's path
    // rather than replaced.
    const FinishedRun run = RunProgram(Utf8(server.BaseUrl()) + "/geo", {"--lookup", "192.0.2.7"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.output, "Examplia\nEast\nNorth\nRiverton\nNetCo\n192.0.2.7\n");
    EXPECT_EQ(run.errors, "");
    const std::vector<std::string> heads = server.ReceivedHeads();
    ASSERT_EQ(heads.size(), 1u);
    // Only the start of the head is compared: the request line, then Host as the first header,
    // with its port. Headers after these may change without breaking the test.
    EXPECT_TRUE(heads[0].starts_with("GET /geo/service/getIpInfo.php?ip=192.0.2.7 HTTP/1.1\r\nHost: 127.0.0.1:" +
                                     std::to_string(server.Port()) + "\r\n"))
        << heads[0];
}

TEST(OneAddress, AsJson)
{
    LoopbackServer server(WholeAnswer(LocationAnswer));
    const FinishedRun run = RunProgram(Utf8(server.BaseUrl()), {"--lookup", "192.0.2.7", "--json"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    // Compared as text, so the order of the members and the single closing newline are part of
    // what is promised. The country_id member appears here but not among the six plain lines.
    EXPECT_EQ(run.output, R"({"address":"192.0.2.7","country":"Examplia","area":"East","region":"North",)"
                          R"("city":"Riverton","operator":"NetCo","country_id":"EX"})"
                          "\n");

    // A failure is an object too, with why, as well as the line on standard error.
    LoopbackServer refusing(WholeAnswer(LengthFramedAnswer(R"({"code":1,"data":"invalid ip"})")));
    const FinishedRun failed = RunProgram(Utf8(refusing.BaseUrl()), {"--lookup", "192.0.2.7", "--json"});
    // Status 1 means that a lookup was tried and failed; 2, in the tests of refused arguments,
    // means that nothing was asked.
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_EQ(failed.output, R"({"address":"192.0.2.7","error":"the service's answer holds no location"})"
                             "\n");
    EXPECT_EQ(Lines(failed.errors).size(), 1u) << failed.errors;
}

TEST(OneAddress, NoAddressIsRefusedWithoutARequest)
{
    LoopbackServer server(WholeAnswer(LocationAnswer));
    // Each text comes close to an address: a part too few, a leading zero, a host name, something
    // after the address, a zone, brackets, and two gaps of zeros. One server stands behind them
    // all and would answer any of them, so a text let through would show as status 0.
    for (const std::string address :
         {"1.2.3", "01.2.3.4", "example.com", "1.2.3.4 x", "fe80::1%lo", "[::1]", "1::2::3"}) {
        const FinishedRun run = RunProgram(Utf8(server.BaseUrl()), {"--lookup", address});
        EXPECT_EQ(run.exitStatus, 2) << address;
        EXPECT_EQ(run.output, "") << address;
        EXPECT_EQ(run.errors, "quellory: \"" + address + "\": not an IPv4 or IPv6 address\n");
    }
    EXPECT_TRUE(server.ReceivedHeads().empty());
}

// However IPv6 is written, it is asked and answered in the one form the service writes it back in.
TEST(OneAddress, Ipv6IsAskedInTheServicesForm)
{
    // The last row combines two rules: blanks around an address are dropped, and the hexadecimal
    // tail of a mapped address turns into dotted form. 808:808 is the bytes 08 08 08 08, hence
    // 8.8.8.8.
    const struct
    {
        std::string given;
        std::string usual;
    } cases[] = {
        {"2001:4860:4860::8888", "2001:4860:4860::8888"},
        {"2001:4860:4860:0:0:0:0:8888", "2001:4860:4860::8888"},
        {"::FFFF:8.8.8.8", "::ffff:8.8.8.8"},
        {" ::ffff:808:808 ", "::ffff:8.8.8.8"},
    };
    for (const auto &row : cases) {
        // A new server for each row, so that its list of heads holds this row's request alone.
        LoopbackServer server(WholeAnswer(LocationAnswer));
        const FinishedRun run = RunProgram(Utf8(server.BaseUrl()), {"--lookup", row.given, "--json"});
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_TRUE(run.output.starts_with("{\"address\":\"" + row.usual + "\",\"country\":\"Examplia\","))
            << run.output;
        const std::vector<std::string> heads = server.ReceivedHeads();
        ASSERT_EQ(heads.size(), 1u) << row.given;
        // The blank and HTTP/1.1 right after the address show that nothing follows it in the
        // query, and that its colons are sent as they are, not percent-encoded.
        EXPECT_TRUE(heads[0].starts_with("GET /service/getIpInfo.php?ip=" + row.usual + " HTTP/1.1\r\n")) << heads[0];
    }
}

TEST(OneAddress, FailedLookupSaysWhich)
{
    LoopbackServer notFound(WholeAnswer("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
    LoopbackServer noLocation(WholeAnswer(LengthFramedAnswer(R"({"code":1,"data":"over max qps"})")));
    // Takes the request and closes without sending a byte, which must be told apart from a port
    // that takes no connection at all.
    LoopbackServer closing(WholeAnswer(""));
    const DeadLoopbackPort dead;
    const struct
    {
        std::string base;
        std::string why;
    } cases[] = {
        {Utf8(notFound.BaseUrl()), "the service answered with status 404"},
        {Utf8(noLocation.BaseUrl()), "the service's answer holds no location"},
        {Utf8(closing.BaseUrl()), "the service's answer broke off, or broke the protocol or a size limit"},
        {Utf8(dead.BaseUrl()), "no connection to the service could be made"},
    };
    for (const auto &row : cases) {
        const auto started = std::chrono::steady_clock::now();
        const FinishedRun run = RunProgram(row.base, {"--lookup", "192.0.2.7"});
        EXPECT_EQ(run.exitStatus, 1) << row.why;
        EXPECT_EQ(run.output, "");
        // The whole text is compared, so the reason for the dead port stands without the "still
        // after" that a list adds once it has asked again.
        EXPECT_EQ(run.errors, "quellory: 192.0.2.7: " + row.why + " (service " + row.base + ")\n");
        // Well within the request's own 30 s: no time-out was waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << row.why;
    }
}

TEST(OwnAddress, PrintsWhatTheEchoServiceAnswers)
{
    LoopbackServer echo(WholeAnswer(LengthFramedAnswer("203.0.113.7")));
    const FinishedRun run = RunProgram(Utf8(echo.BaseUrl()), {"--my-address"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.output, "203.0.113.7\n");
    const std::vector<std::string> heads = echo.ReceivedHeads();
    ASSERT_EQ(heads.size(), 1u);
    // The digits of t differ from run to run, so only their number is checked.
    EXPECT_TRUE(std::regex_search(heads[0], std::regex("^GET /ip\\.asp\\?t=[0-9]{14} HTTP/1\\.1\r\n"))) << heads[0];

    const FinishedRun json = RunProgram(Utf8(echo.BaseUrl()), {"--my-address", "--json"});
    EXPECT_EQ(json.output, "{\"address\":\"203.0.113.7\"}\n");

    // The line end in the body is not part of the address: the output has one newline, the
    // program's own.
    LoopbackServer echoIpv6(WholeAnswer(LengthFramedAnswer("2001:db8::7\r\n")));
    EXPECT_EQ(RunProgram(Utf8(echoIpv6.BaseUrl()), {"--my-address"}).output, "2001:db8::7\n");

    // A complete answer with an empty body has a reason of its own, unlike an answer that breaks
    // off. "own address" stands in the message where a lookup names its address.
    LoopbackServer empty(WholeAnswer(LengthFramedAnswer("")));
    const FinishedRun failed = RunProgram(Utf8(empty.BaseUrl()), {"--my-address"});
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_EQ(failed.errors,
              "quellory: own address: the service's answer is empty (service " + Utf8(empty.BaseUrl()) + ")\n");
}

// Several addresses on the command line: a list's line each, in order, and each failure's reason on
// standard error; a text that is no address among them asks nothing.
TEST(SeveralAddresses, OneLineEachInOrder)
{
    LoopbackServer server([](const std::string &head) {
        return WholeAnswer(head.find("?ip=192.0.2.9 ") == std::string::npos
                               ? LocationAnswer
                               : LengthFramedAnswer(R"({"code":1,"data":"invalid ip"})"));
    });
    const std::string base = Utf8(server.BaseUrl());
    // Each address has its own --lookup. The last is in capitals, and is expected in small letters
    // both in the request and in the output.
    const std::vector<std::string> addresses{"--lookup",  "192.0.2.8", "--lookup",
                                             "192.0.2.9", "--lookup",  "2001:DB8::1"};
    const std::string failure = "quellory: 192.0.2.9: the service's answer holds no location (service " + base + ")\n";
    const std::string facts = "Examplia\tEast\tNorth\tRiverton\tNetCo";
    const FinishedRun lines = RunProgram(base, addresses);
    EXPECT_EQ(lines.exitStatus, 1);
    // A failed address keeps its line and its five tabs, so that the columns still line up for
    // whoever reads them.
    EXPECT_EQ(lines.output, "192.0.2.8\t" + facts + "\n192.0.2.9\t\t\t\t\t\n2001:db8::1\t" + facts + "\n");
    // The failure's line is all there is: unlike a list read from standard input, addresses on the
    // command line get no closing count of failures.
    EXPECT_EQ(lines.errors, failure);
    // Gathered before the second run, since the server goes on collecting heads and would then
    // hold six.
    std::vector<std::string> asked;
    for (const std::string &head : server.ReceivedHeads())
        asked.push_back(head.substr(0, head.find(" HTTP/1.1")));
    EXPECT_EQ(asked, (std::vector<std::string>{"GET /service/getIpInfo.php?ip=192.0.2.8",
                                               "GET /service/getIpInfo.php?ip=192.0.2.9",
                                               "GET /service/getIpInfo.php?ip=2001:db8::1"}));

    std::vector<std::string> json = addresses;
    json.push_back("--json");
    const FinishedRun objects = RunProgram(base, json);
    EXPECT_EQ(objects.exitStatus, 1);
    const std::vector<std::string> objectLines = Lines(objects.output);
    ASSERT_EQ(objectLines.size(), 3u) << objects.output;
    EXPECT_EQ(objectLines[1], R"({"address":"192.0.2.9","error":"the service's answer holds no location"})");
    EXPECT_TRUE(objectLines[2].starts_with(R"({"address":"2001:db8::1","country":"Examplia",)")) << objectLines[2];
    EXPECT_EQ(objects.errors, failure);

    // The server has answered two runs by now, so the count is compared with what it was, not with
    // zero.
    const std::size_t asks = server.ReceivedHeads().size();
    // The good address comes first on purpose: an unchanged count shows that all the addresses are
    // checked before the first is asked.
    const FinishedRun refused = RunProgram(base, {"--lookup", "192.0.2.8", "--lookup", "192.0.2.300"});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors, "quellory: \"192.0.2.300\": not an IPv4 or IPv6 address\n");
    EXPECT_EQ(server.ReceivedHeads().size(), asks);
}

// A thousand lines with failures mixed in: 10.1.x.y answers with no location, 10.2.x.y closes the
// connection, every 7th line is no address, and blank lines and comments stand between.
TEST(AddressList, KeepsInputOrderAndLineCount)
{
    LoopbackServer server([](const std::string &head) {
        // Skips the four characters of "?ip="; the address then runs up to the blank before
        // HTTP/1.1.
        const std::size_t at = head.find("?ip=") + 4;
        const std::string address = head.substr(at, head.find(' ', at) - at);
        if (address.starts_with("10.1."))
            return WholeAnswer(LengthFramedAnswer(R"({"code":1,"data":"over max qps"})"));
        if (address.starts_with("10.2."))
            return WholeAnswer("");
        return WholeAnswer(LengthFramedAnswer(R"({"data":{"country":"C-)" + address +
                                              R"(","a1":"","area":"A","a3":"","region":"R","a5":"","city":"Y",)"
                                              R"("a7":"","a8":"","a9":"","isp":"I","a11":"","ip":")" +
                                              address + R"("}})"));
    });
    std::string input;
    std::vector<std::string> addresses;
    for (int i = 0; i < 1000; ++i) {
        // Eleven is tried before thirteen, so 143, a multiple of both, gives 10.1.0.143. The last
        // two parts are the index in base 256: 260 gives 10.2.1.4.
        std::string address = "10." +
                              std::to_string(i % 11 == 0   ? 1
                                             : i % 13 == 0 ? 2
                                                           : 0) +
                              "." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        // Overrides the choice above: 77 is a multiple of 11 too, but becomes bad-77.
        if (i % 7 == 0)
            address = "bad-" + std::to_string(i);
        // Blank lines and comments go into the input but not into the expected addresses, as they
        // must give no output line.
        if (i % 100 == 0)
            input += "\n# a comment\n";
        // Every third line ends as on Windows; the carriage return must not become part of the
        // address.
        input += address + (i % 3 == 0 ? "\r\n" : "\n");
        addresses.push_back(address);
    }
    const InputFile file(input);
    const FinishedRun run = RunProgram(Utf8(server.BaseUrl()), {"--lookup", "-"}, file.Path());
    EXPECT_EQ(run.exitStatus, 1);

    const std::vector<std::string> lines = Lines(run.output);
    // Must stop the test here, since the loop below uses one index for both lists.
    ASSERT_EQ(lines.size(), addresses.size());
    // Counted from the addresses themselves, not from the output: 143 that are no address, 78
    // without a location and 60 broken off, 281 in all.
    std::size_t bad = 0, noLocation = 0, brokenOff = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string &address = addresses[i];
        bad += address.starts_with("bad") ? 1 : 0;
        noLocation += address.starts_with("10.1.") ? 1 : 0;
        brokenOff += address.starts_with("10.2.") ? 1 : 0;
        const bool answered =
            !address.starts_with("bad") && !address.starts_with("10.1.") && !address.starts_with("10.2.");
        const std::string expected = answered ? address + "\tC-" + address + "\tA\tR\tY\tI" : address + "\t\t\t\t\t";
        ASSERT_EQ(lines[i], expected) << "line " << i;
    }
    // Standard error is no terminal here: no progress line, but each failure with its reason, each
    // reason first told with its address, and at the end the reasons counted in the order they came.
    EXPECT_TRUE(run.errors.starts_with("quellory: bad-0: not an IPv4 or IPv6 address (service ")) << run.errors;
    // Index 0 is already bad-0, so 11 is the first to get an answer without a location, and 13 the
    // first to be broken off. That fixes the order of the reasons in the last line.
    EXPECT_NE(run.errors.find("quellory: 10.1.0.11: the service's answer holds no location (service "),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(Lines(run.errors).back(),
              "quellory: " + std::to_string(bad + noLocation + brokenOff) +
                  " of 1000 addresses failed: not an IPv4 or IPv6 address (" + std::to_string(bad) +
                  "); the service's answer holds no location (" + std::to_string(noLocation) +
                  "); the service's answer broke off, or broke the protocol or a size limit (" +
                  std::to_string(brokenOff) + ")");
    // No request was made for the lines that are no address.
    for (const std::string &head : server.ReceivedHeads())
        EXPECT_EQ(head.find("bad-"), std::string::npos);
}

TEST(AddressList, AllAnsweredExitsZeroAndJsonLinesParse)
{
    LoopbackServer server(WholeAnswer(LocationAnswer));
    // The blank line between the two addresses must give no object.
    const InputFile file("192.0.2.7\n\n192.0.2.8\n");
    const FinishedRun run = RunProgram(Utf8(server.BaseUrl()), {"--lookup", "-", "--json", "--jobs", "1"}, file.Path());
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    const std::string facts =
        R"("country":"Examplia","area":"East","region":"North","city":"Riverton","operator":"NetCo","country_id":"EX"})";
    EXPECT_EQ(run.output, "{\"address\":\"192.0.2.7\"," + facts + "\n{\"address\":\"192.0.2.8\"," + facts + "\n");
}

// A line without end is no address: it costs no more than its start, and keeps its place.
TEST(AddressList, LineWithoutEndIsCutAndFails)
{
    LoopbackServer server(WholeAnswer(LocationAnswer));
    // 16 MiB of nines with no newline after them, so the end of the input is what ends the line.
    const InputFile file("192.0.2.7\n" + std::string(std::size_t{16} << 20, '9'));
    const FinishedRun run = RunProgram(Utf8(server.BaseUrl()), {"--lookup", "-"}, file.Path());
    EXPECT_EQ(run.exitStatus, 1);
    // Of the long line the first 1024 characters are kept and printed with empty fields, as for
    // any failed line.
    EXPECT_EQ(run.output,
              "192.0.2.7\tExamplia\tEast\tNorth\tRiverton\tNetCo\n" + std::string(1024, '9') + "\t\t\t\t\t\n");
    // The one request is for the good address; the cut line is never asked.
    EXPECT_EQ(server.ReceivedHeads().size(), 1u);
}

// The same, against the service on its real data.
class TerminalAgainstService : public SharedServiceSuite<TerminalAgainstService>
{
public:
    // Empty, as this suite needs no options of its own.
    static std::vector<std::string> Options() { return {}; }
};

TEST_F(TerminalAgainstService, OneAddressAndAList)
{
    const std::string base = Utf8(Service().BaseUrl());
    const FinishedRun one = RunProgram(base, {"--lookup", "202.96.128.86"});
    EXPECT_EQ(one.exitStatus, 0) << one.errors;
    EXPECT_EQ(one.output, "中国\n华南\n广东省\n广州市\n电信\n202.96.128.86\n");

    const InputFile file("202.96.128.86\n8.8.8.8\n");
    const FinishedRun list = RunProgram(base, {"--lookup", "-"}, file.Path());
    EXPECT_EQ(list.exitStatus, 0) << list.errors;
    // The data has only a country and an operator for 8.8.8.8. The fields between stay empty and
    // the status is still 0: missing detail is no failure.
    EXPECT_EQ(list.output, "202.96.128.86\t中国\t华南\t广东省\t广州市\t电信\n8.8.8.8\t美国\t\t\t\tLevel3\n");

    // The same service answers this request too, and sees the program coming from the loopback
    // address.
    const FinishedRun own = RunProgram(base, {"--my-address"});
    EXPECT_EQ(own.output, "127.0.0.1\n");

    // Its data holds no IPv6: the service refuses the address, and the lookup fails.
    const FinishedRun ipv6 = RunProgram(base, {"--lookup", "2001:4860:4860::8888"});
    // Status 1 and not 2, since the address is well formed and was asked. The reason is the
    // general one; a lookup with --data can say outright that the data holds no IPv6 addresses.
    EXPECT_EQ(ipv6.exitStatus, 1);
    EXPECT_EQ(ipv6.output, "");
    EXPECT_EQ(ipv6.errors,
              "quellory: 2001:4860:4860::8888: the service's answer holds no location (service " + base + ")\n");
}

} // namespace
