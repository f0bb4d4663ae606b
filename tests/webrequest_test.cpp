/*
 * Sends real HTTP requests through FetchText to a server on the loopback address and checks both
 * ends: the head the server received, and the text or the lack of it that the caller gets. The
 * table-driven tests build a LoopbackServer from a case, call Fetch under short limits and
 * compare; ReceivedHeads also tells how many requests arrived. The single tests cover what a table
 * can't, such as port 80, proxy variables, cookies, closing of the connection and name resolution.
 * The environment and the network namespace belong to the whole process, so the tests that change
 * them restore the one and fork for the other.
 */
#include "casetable.h"
#include "loopbackserver.h"
#include "webrequest.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using lookups::FetchText;

namespace {

// Widens each char to one UTF-16 unit, which is right for ASCII only: where char is signed, a byte
// from 0x80 up would become a unit near 0xFFFF.
std::u16string Ascii16(std::string_view text) { return {text.begin(), text.end()}; }

// The head that every request must send, byte for byte.
std::string ExpectedHead(std::string_view target, std::string_view host)
{
    // The tests compare this as one string, so the order and spelling of the fields count as well
    // as their values. The host is used as given, with its port where the request should name one.
    return "GET " + std::string(target) + " HTTP/1.1\r\n" + "Host: " + std::string(host) + "\r\n" +
           "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n" +
           "Accept-Encoding: identity\r\n" +
           "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; WOW64; Trident/4.0)\r\n" + "\r\n";
}

const std::string OkAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// Long enough for any answer of these tests, short enough that a request wrongly left waiting
// fails soon.
const lookups::RequestLimits QuickLimits{1000ms, 3000ms};

// Reduces a fetch to its text. A failure becomes nullopt and a success without a body an empty
// string, a difference the 204 case relies on.
std::optional<std::u16string> Fetch(const std::u16string &url, const lookups::RequestLimits &limits = QuickLimits)
{
    return lookups::TextOf(FetchText(url, lookups::BrowserUserAgent, limits));
}

// --- The request head ---

struct TargetCase
{
    const char *name;
    // Put directly behind the host and port, so an empty string asks for a URL that has no path at
    // all.
    std::u16string afterHostAndPort;
    // What must stand between "GET " and " HTTP/1.1".
    std::string expectedTarget;
};

class RequestTargetTest : public testing::TestWithParam<TargetCase>
{
};

TEST_P(RequestTargetTest, SendsExactlyTheFixedHead)
{
    LoopbackServer server(WholeAnswer(OkAnswer));
    // Stops the test on a failed fetch, as the heads would then say little.
    ASSERT_EQ(Fetch(server.BaseUrl() + GetParam().afterHostAndPort), u"ok");
    const std::vector<std::string> heads = server.ReceivedHeads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0], ExpectedHead(GetParam().expectedTarget, "127.0.0.1:" + std::to_string(server.Port())));
}

const TargetCase TargetCases[] = {
    {"PathAndQuery", u"/service/getIpInfo.php?ip=1.2.3.4", "/service/getIpInfo.php?ip=1.2.3.4"},
    {"NoPath", u"", "/"},
    {"QueryWithoutPath", u"?ip=1", "/?ip=1"},
    {"EmptyQueryDropped", u"/a?", "/a"},
    {"LaterQuestionMarksKept", u"/a?b?c=d", "/a?b?c=d"},
    {"FragmentCut", u"/a?x=1#part?y=2", "/a?x=1"},
    {"FragmentBeforeQueryCut", u"/a#b?c", "/a"},
    {"NothingEncoded", u"/%41 b/c~d?q=a b&r=%", "/%41 b/c~d?q=a b&r=%"},
    {"BeyondAsciiBecomesQuestionMark", u"/p\u00E9?q=\u4E2D\u6587", "/p??q=??"},
    {"SurrogatePairIsTwoCodeUnits", u"/\U0001F600", "/??"},
    {"QuestionMarkFromPathIsNoQuery", u"/\u00E9?", "/?"},
};
INSTANTIATE_TEST_SUITE_P(Target, RequestTargetTest, testing::ValuesIn(TargetCases), CaseName<TargetCase>);

TEST(RequestHeadTest, NamesNoPortForPort80)
{
    // An optional lets the construction stand inside the try block while the server outlives it.
    std::optional<LoopbackServer> server;
    try {
        // Listening on port 80 often needs a privilege, so a refusal skips the test.
        server.emplace(WholeAnswer(OkAnswer), std::uint16_t{80});
    } catch (const std::system_error &error) {
        GTEST_SKIP() << "cannot listen on port 80: " << error.what();
    }
    ASSERT_EQ(Fetch(u"http://127.0.0.1/a?b=1"), u"ok");
    // An upper-case scheme and a written-out default port must give the same head as the plain
    // URL, with no ":80" after the host.
    ASSERT_EQ(Fetch(u"HTTP://127.0.0.1:80/a?b=1"), u"ok");
    const std::vector<std::string> heads = server->ReceivedHeads();
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0], ExpectedHead("/a?b=1", "127.0.0.1"));
    EXPECT_EQ(heads[1], ExpectedHead("/a?b=1", "127.0.0.1"));
}

TEST(RequestHeadTest, SendsTheGivenUserAgent)
{
    LoopbackServer server(WholeAnswer(OkAnswer));
    ASSERT_EQ(lookups::TextOf(FetchText(server.BaseUrl() + u"/", "TestAgent/1.0", QuickLimits)), u"ok");
    const std::vector<std::string> heads = server.ReceivedHeads();
    ASSERT_EQ(heads.size(), 1u);
    // The line break in front and the empty line behind pin the whole value and show that
    // User-Agent is the last field.
    EXPECT_NE(heads[0].find("\r\nUser-Agent: TestAgent/1.0\r\n\r\n"), std::string::npos) << heads[0];
}

// --- URLs that are never sent ---

struct RefusedUrlCase
{
    const char *name;
    std::u16string url; // "{port}" stands for the server's port
};

class RefusedUrlTest : public testing::TestWithParam<RefusedUrlCase>
{
};

TEST_P(RefusedUrlTest, FailsWithoutConnecting)
{
    LoopbackServer server(WholeAnswer(OkAnswer));
    std::u16string url = GetParam().url;
    // The 6 is the length of "{port}". Cases without the placeholder, such as port 65536, are used
    // as they stand.
    if (const std::size_t at = url.find(u"{port}"); at != std::u16string::npos)
        url.replace(at, 6, Ascii16(std::to_string(server.Port())));

    EXPECT_EQ(Fetch(url), std::nullopt);
    // The missing text alone would also fit a request that was sent and then failed; the empty
    // list shows that no request arrived.
    EXPECT_TRUE(server.ReceivedHeads().empty());
}

// A line break is refused even in the fragment, which is not sent for other URLs. The NUL case
// needs its explicit length of 27 units, because a string built from the bare literal would end at
// the NUL and lose the "b". The port cases stand at the edges: 0, and 65536, which is one more
// than 16 bits hold.
const RefusedUrlCase RefusedUrlCases[] = {
    {"LineFeedInQuery", u"http://127.0.0.1:{port}/a?ip=1\n2"},
    {"CarriageReturnInPath", u"http://127.0.0.1:{port}/a\rb"},
    {"HeaderInjection", u"http://127.0.0.1:{port}/a HTTP/1.1\r\nX-Injected: 1\r\n\r\n"},
    {"LineFeedInFragment", u"http://127.0.0.1:{port}/a#x\ny"},
    {"NulInPath", std::u16string(u"http://127.0.0.1:{port}/a\0b", 27)},
    {"OtherScheme", u"ftp://127.0.0.1:{port}/"},
    {"NoScheme", u"127.0.0.1:{port}/"},
    {"EmptyHost", u"http://:{port}/"},
    {"UserInfo", u"http://user@127.0.0.1:{port}/"},
    {"BracketedHost", u"http://[::1]:{port}/"},
    {"HostBeyondAscii", u"http://127.0.0.1\u3002:{port}/"},
    {"EmptyPort", u"http://127.0.0.1:/"},
    {"PortNotNumber", u"http://127.0.0.1:{port}x/"},
    {"PortZero", u"http://127.0.0.1:0/"},
    {"PortTooLarge", u"http://127.0.0.1:65536/"},
};
INSTANTIATE_TEST_SUITE_P(Url, RefusedUrlTest, testing::ValuesIn(RefusedUrlCases), CaseName<RefusedUrlCase>);

// --- Outcome by status and body framing ---

struct AnswerCase
{
    const char *name;
    CannedAnswer answer;
    // nullopt stands for a failed request; an empty string is a success without text.
    std::optional<std::u16string> expected;
};

class AnswerTest : public testing::TestWithParam<AnswerCase>
{
};

// One connection per request also shows that no redirection was followed.
TEST_P(AnswerTest, GivesTextOnlyForACompleteSuccess)
{
    LoopbackServer server(GetParam().answer);
    EXPECT_EQ(Fetch(server.BaseUrl() + u"/q"), GetParam().expected);
    EXPECT_EQ(server.ReceivedHeads().size(), 1u);
}

// The same 4-byte body goes with each status, so a refused status has text that must not come
// back. Each line in fields has to bring its own line break.
CannedAnswer StatusAnswer(std::string statusLine, std::string fields = "")
{
    return WholeAnswer("HTTP/1.1 " + statusLine + "\r\n" + fields + "Content-Length: 4\r\n\r\nbody");
}

// Gives each string an entry of its own with 50 ms, so that a case can split a body or a delimiter
// wherever it wants. Cases that pass Hang must have their end found by the client.
CannedAnswer Pieces(std::vector<std::string> pieces, AfterAnswer after = AfterAnswer::Close)
{
    CannedAnswer answer{{}, after};
    for (std::string &piece : pieces)
        answer.pieces.push_back({50ms, std::move(piece)});
    return answer;
}

// 200, 201 and 299 give the body, while 204 gives an empty text although four bytes follow its
// head. A 100 is passed over and the next head decides, but a 103 fails even with a complete 200
// behind it. The redirections carry a Location and still fail. "HTTP/1.1 OK" has a status line
// without a number and fails like an answer cut off in its head.
const AnswerCase StatusCases[] = {
    {"Ok", StatusAnswer("200 OK"), u"body"},
    {"Created", StatusAnswer("201 Created"), u"body"},
    {"Highest2xx", StatusAnswer("299 Whatever"), u"body"},
    {"Http10", WholeAnswer("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nbody"), u"body"},
    {"NoContentReadsNoBody", WholeAnswer("HTTP/1.1 204 No Content\r\nContent-Length: 4\r\n\r\nbody"), u""},
    {"ContinuePassedOver", Pieces({"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}),
     u"ok"},
    {"OtherInterimFails",
     WholeAnswer("HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 200 OK\r\n"
                 "Content-Length: 2\r\n\r\nok"),
     std::nullopt},
    {"SwitchingProtocolsFails", WholeAnswer("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nbody"),
     std::nullopt},
    {"MovedPermanently", StatusAnswer("301 Moved Permanently", "Location: /elsewhere\r\n"), std::nullopt},
    {"Found", StatusAnswer("302 Found", "Location: /elsewhere\r\n"), std::nullopt},
    {"NotModified", WholeAnswer("HTTP/1.1 304 Not Modified\r\n\r\n"), std::nullopt},
    {"TemporaryRedirect", StatusAnswer("307 Temporary Redirect", "Location: /elsewhere\r\n"), std::nullopt},
    {"Unauthorized", StatusAnswer("401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n"), std::nullopt},
    {"ProxyAuthenticationRequired", StatusAnswer("407 Proxy Authentication Required"), std::nullopt},
    {"NotFound", StatusAnswer("404 Not Found"), std::nullopt},
    {"ServerError", StatusAnswer("500 Internal Server Error"), std::nullopt},
    {"StatusLineWithoutNumber", StatusAnswer("OK"), std::nullopt},
    {"NoStatusLine", WholeAnswer("ok\r\n"), std::nullopt},
    {"ClosedInStatusLine", WholeAnswer("HTTP/1.1 20"), std::nullopt},
    {"ClosedInHead", WholeAnswer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"), std::nullopt},
    {"NothingAnswered", WholeAnswer(""), std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Status, AnswerTest, testing::ValuesIn(StatusCases), CaseName<AnswerCase>);

// Has no Content-Length, so the body ends at the closing delimiter, here "--b-1--", or when the
// connection closes.
const std::string MultipartHead = "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=\"b-1\"\r\n\r\n";

// Where a case hangs, the client has to find the end itself, or it runs into the time-out. A close
// keeps "abc" of a promised 10 bytes, but a chunk of 5 cut after 2 fails. Without a charset each
// byte becomes one character, so E4 BD A0 gives three, whatever the interim head named. Bytes 81
// 40 lie outside GB2312 proper and decode as GBK. "X-Long: " takes 8 characters, so 16384 - 8 more
// make a line of exactly 16384, the longest accepted.
const AnswerCase BodyCases[] = {
    {"ChunksJoined",
     Pieces({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", "2\r\nde\r\n", "0\r\n\r\n"},
            AfterAnswer::Hang),
     u"abcde"},
    {"ChunkedWithTrailer",
     WholeAnswer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX-Trailer: 1\r\n\r\n"), u"ok"},
    {"ChunkedCutShortFails", WholeAnswer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab"), std::nullopt},
    {"ContentLengthKeepsWhatArrivedBeforeClose", WholeAnswer("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"),
     u"abc"},
    {"ContentLengthStopsReading", Pieces({"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef"}, AfterAnswer::Hang),
     u"abc"},
    {"ShortBodyOfFailureStillFails", WholeAnswer("HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\nabc"),
     std::nullopt},
    {"ReadToClose", Pieces({"HTTP/1.1 200 OK\r\n\r\nab", "cd"}), u"abcd"},
    {"MultipartEndsAtClosingDelimiter",
     Pieces({MultipartHead + "--b-1\r\n\r\npart\r\n--b-1--", "\r\nepilogue"}, AfterAnswer::Hang),
     u"--b-1\r\n\r\npart\r\n--b-1--"},
    {"MultipartDelimiterAcrossPieces",
     Pieces({MultipartHead + "--b-1\r\n\r\np\r\n-", "-b-", "1-", "-tail"}, AfterAnswer::Hang),
     u"--b-1\r\n\r\np\r\n--b-1--"},
    {"MultipartDelimiterOnlyAtLineStart",
     Pieces({MultipartHead + "--b-1\r\n\r\nx--b-1--y\r\n--b-1--\r\n"}, AfterAnswer::Hang),
     u"--b-1\r\n\r\nx--b-1--y\r\n--b-1--"},
    {"MultipartWithLengthReadsLength",
     WholeAnswer("HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=b\r\nContent-Length: 10\r\n\r\n"
                 "--b--\r\nend"),
     u"--b--\r\nend"},
    {"MultipartWithoutDelimiterReadsToClose", Pieces({MultipartHead + "--b-1\r\n\r\npart"}), u"--b-1\r\n\r\npart"},
    {"ContentEncodingKept",
     WholeAnswer("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\n\x1F\x8B\x08\x08"),
     u"\x1F\u008B\x08\x08"},
    {"ContentTypeNamesCharset",
     WholeAnswer("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=GB2312\r\nContent-Length: 6\r\n\r\n"
                 "\xC4\xE3\xBA\xC3\x81\x40"),
     u"你好丂"},
    {"ContentTypeOfFinalHeadCounts",
     Pieces({"HTTP/1.1 100 Continue\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n",
             "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n\xE4\xBD\xA0"}),
     u"\u00E4\u00BD\u00A0"},
    {"HeaderLineOfLimitLength",
     WholeAnswer("HTTP/1.1 200 OK\r\nX-Long: " + std::string(16384 - 8, 'x') + "\r\nContent-Length: 2\r\n\r\nok"),
     u"ok"},
    {"HeaderLineBeyondLimit",
     WholeAnswer("HTTP/1.1 200 OK\r\nX-Long: " + std::string(16385 - 8, 'x') + "\r\nContent-Length: 2\r\n\r\nok"),
     std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Body, AnswerTest, testing::ValuesIn(BodyCases), CaseName<AnswerCase>);

// --- Limits ---

struct BodyLimitCase
{
    const char *name;
    std::string framing; // header lines that frame the 10-byte body
    std::size_t maxBodyBytes;
    std::optional<std::u16string> expected;
};

class BodyLimitTest : public testing::TestWithParam<BodyLimitCase>
{
};

TEST_P(BodyLimitTest, FailsForABodyBeyondTheLimit)
{
    const std::string body = "0123456789";
    // The chunk size is hexadecimal, so "a" announces the 10 bytes. The other framings send the
    // body bare.
    const std::string framed = GetParam().framing.starts_with("Transfer") ? "a\r\n" + body + "\r\n0\r\n\r\n" : body;
    // The framing brings its own line break and the one added here ends the head. Empty framing
    // leaves a head without fields, whose body runs until the close.
    LoopbackServer server(WholeAnswer("HTTP/1.1 200 OK\r\n" + GetParam().framing + "\r\n" + framed));
    lookups::RequestLimits limits = QuickLimits;
    limits.maxBodyBytes = GetParam().maxBodyBytes;
    EXPECT_EQ(Fetch(server.BaseUrl() + u"/", limits), GetParam().expected);
}

// The limit is inclusive: 10 bytes pass at 10 and fail at 9. A body beyond it gives no text at all
// instead of its first 9 bytes, also where no length was announced.
const BodyLimitCase BodyLimitCases[] = {
    {"LengthAtLimit", "Content-Length: 10\r\n", 10, u"0123456789"},
    {"LengthBeyondLimit", "Content-Length: 10\r\n", 9, std::nullopt},
    {"ChunkedBeyondLimit", "Transfer-Encoding: chunked\r\n", 9, std::nullopt},
    {"ToCloseAtLimit", "", 10, u"0123456789"},
    {"ToCloseBeyondLimit", "", 9, std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Limit, BodyLimitTest, testing::ValuesIn(BodyLimitCases), CaseName<BodyLimitCase>);

struct StallCase
{
    const char *name;
    CannedAnswer answer;
};

class StallTest : public testing::TestWithParam<StallCase>
{
};

TEST_P(StallTest, FailsWhenTheTotalTimeOutPasses)
{
    LoopbackServer server(GetParam().answer);
    // The total of 800 ms is the smaller figure, so it is what ends the request. The lower bound
    // checked below leaves 50 ms of slack.
    const lookups::RequestLimits limits{1000ms, 800ms};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Fetch(server.BaseUrl() + u"/", limits), std::nullopt);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Never before the time-out; after it, as late as a busy machine may make it.
    EXPECT_GE(elapsed, 750ms);
    EXPECT_LT(elapsed, limits.totalTimeout + 10s);
}

// The first case sends no byte at all. The second stops after 3 of 10 bytes: had the server closed
// there, "abc" would be the result, but a time-out discards it.
const StallCase StallCases[] = {
    {"NeverAnswers", {{}, AfterAnswer::Hang}},
    {"StallsInBody", {{{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"}}, AfterAnswer::Hang}},
};
INSTANTIATE_TEST_SUITE_P(TimeOut, StallTest, testing::ValuesIn(StallCases), CaseName<StallCase>);

// --- Connection ---

TEST(ConnectionTest, RefusedPortFails)
{
    // Held until the end of the test, so that the port stays dead while it is asked.
    const DeadLoopbackPort dead;
    EXPECT_EQ(Fetch(dead.BaseUrl() + u"/"), std::nullopt);
}

// Sets proxy variables that lead to a dead port for as long as it lives.
class DeadProxyEnvironment
{
public:
    DeadProxyEnvironment()
    {
        const std::string deadProxy = "http://127.0.0.1:" + std::to_string(m_deadPort.Port());
        for (const char *name : ProxyVariables)
            Set(name, deadProxy.c_str());
        for (const char *name : NoProxyVariables)
            Set(name, nullptr);
    }

    ~DeadProxyEnvironment()
    {
        // Puts back what Set found: an entry without a value was unset before and is unset again,
        // which differs from being empty.
        for (const auto &[name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // Both spellings are set, because programs differ in which one they read.
    static constexpr const char *ProxyVariables[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    static constexpr const char *NoProxyVariables[] = {"no_proxy", "NO_PROXY"};

    // Remembers the present value and then sets the new one; a null value removes the variable.
    void Set(const char *name, const char *value)
    {
        const char *previous = std::getenv(name);
        // The value is copied before the environment changes, since setenv may invalidate the
        // pointer that getenv returned.
        m_saved.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    // Lives as long as the variables that point to it.
    const DeadLoopbackPort m_deadPort;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(ConnectionTest, IgnoresProxyEnvironment)
{
    LoopbackServer server(WholeAnswer(OkAnswer));
    const DeadProxyEnvironment environment;
    EXPECT_EQ(Fetch(server.BaseUrl() + u"/a"), u"ok");
    // The text could only come from the server, and the one head shows that the request went there
    // directly.
    EXPECT_EQ(server.ReceivedHeads().size(), 1u);
}

// --- What one request leaves behind ---

TEST(RequestIsolationTest, SecondRequestCarriesNoCookieOfTheFirst)
{
    LoopbackServer server(
        WholeAnswer("HTTP/1.1 200 OK\r\nSet-Cookie: session=1; Path=/\r\nContent-Length: 2\r\n\r\nok"));
    ASSERT_EQ(Fetch(server.BaseUrl() + u"/a"), u"ok");
    ASSERT_EQ(Fetch(server.BaseUrl() + u"/a"), u"ok");
    const std::vector<std::string> heads = server.ReceivedHeads();
    ASSERT_EQ(heads.size(), 2u);
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    // The whole head is compared, so an added Cookie line would fail here. The cookie's path "/"
    // covers "/a", so a client that kept cookies would send it.
    EXPECT_EQ(heads[1], ExpectedHead("/a", host));
}

// The answer asks to keep the connection; the client closes it all the same when the request ends.
TEST(RequestIsolationTest, ConnectionClosesWhenTheRequestEnds)
{
    LoopbackServer server(
        {{{0ms, "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok"}}, AfterAnswer::Hang});
    // The server hangs after its answer and doesn't close by itself, so the close counted below is
    // the client's doing.
    ASSERT_EQ(Fetch(server.BaseUrl() + u"/a"), u"ok");
    // The server may see the close a moment after the request returned; a busy machine gets ample room.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (server.ConnectionsClosedByClient() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(server.ConnectionsClosedByClient(), 1u);
}

// --- Host names ---

TEST(HostNameTest, LocalhostReachesTheServer)
{
    LoopbackServer server(WholeAnswer(OkAnswer));
    const std::u16string port = Ascii16(std::to_string(server.Port()));
    ASSERT_EQ(Fetch(u"http://localhost:" + port + u"/a"), u"ok");
    const std::vector<std::string> heads = server.ReceivedHeads();
    ASSERT_EQ(heads.size(), 1u);
    // The Host field carries the name as written in the URL, not the address it resolved to.
    EXPECT_EQ(heads[0], ExpectedHead("/a", "localhost:" + std::to_string(server.Port())));
}

// Runs check in a child process inside a network namespace of its own, where no packet can leave
// the machine, not even a name server query. Nothing when no namespace can be made here.
std::optional<bool> InEmptyNetworkNamespace(bool (*check)())
{
    // unshare moves the calling process into the new namespace, so a child does it and the test
    // process keeps its network.
    const pid_t child = fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        // Exit code 2 is kept for a namespace that couldn't be made, apart from the 0 and 1 that
        // carry the result of check.
        if (unshare(CLONE_NEWNET) != 0)
            _exit(2);
        // _exit leaves without running exit handlers or flushing output buffers, both of which the
        // child inherited from the test process.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    // The exit code may be read only after WIFEXITED has confirmed a normal exit, hence the order
    // of the conditions.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

TEST(HostNameTest, NameThatCannotBeResolvedFailsWithNoText)
{
    // The lambda captures nothing, as it has to convert to a plain function pointer. The top-level
    // domain .invalid is reserved and never resolves.
    const std::optional<bool> failed =
        InEmptyNetworkNamespace([] { return !Fetch(u"http://quellory.invalid/a").has_value(); });
    if (!failed)
        GTEST_SKIP() << "no network namespace can be made here, and a name server query must not leave the machine";
    EXPECT_TRUE(*failed);
}

} // namespace
