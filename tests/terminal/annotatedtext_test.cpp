// The real program's --annotate: standard input copied byte for byte, each address followed by its
// place, from a data file of the tests' own and from a loopback service.
#include "databasefile.h"
#include "ipdbfile.h"
#include "locationservice.h"
#include "loopbackserver.h"
#include "terminalprogram.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;

namespace {

// The service's names for the place, which add the area and the region's full name.
const std::string China = " [中国 华南 广东省 广州 电信]";
const std::string America = " [美国 加利福尼亚州]";

std::string PlacesFile(const ScratchFolder &folder)
{
    IpdbFile file;
    file.ipVersion = 1;
    file.ranges = {{"1.0.0.0/8", {"中国", "广东", "广州", "", "电信"}},
                   {"8.0.0.0/6", {"美国", "加利福尼亚州", "", "", ""}}};
    return folder.Write("places.ipdb", IpdbBytes(file)).string();
}

FinishedRun Annotate(const std::string &dataFile, const std::string &text)
{
    const InputFile input(text);
    return RunProgram("http://127.0.0.1:9", {"--annotate", "--data", dataFile}, input.Path());
}

// Pieces of text and how they come out, each ending where no address can go on.
struct Piece
{
    std::string text;
    std::string annotated;
};

const Piece Pieces[] = {
    {"8.8.8.8 - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.1\" 200\n",
     "8.8.8.8" + America + " - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.1\" 200\n"},
    {" 3  1.2.3.4 (1.2.3.4)  9.7 ms\n", " 3  1.2.3.4" + China + " (1.2.3.4" + China + ")  9.7 ms\n"},
    {"\xff\xfe\xc3(1.2.3.4\0\r\n"s, "\xff\xfe\xc3(1.2.3.4" + China + "\0\r\n"s},
    {"1.2.3.4.5 v8.8.8.8 01.2.3.4 8.8.8.8x aa:bb:cc:dd:ee:ff 12:34:56\n",
     "1.2.3.4.5 v8.8.8.8 01.2.3.4 8.8.8.8x aa:bb:cc:dd:ee:ff 12:34:56\n"},
    {"地址:8.8.8.8:53, 来自 1.2.3.4.\n", "地址:8.8.8.8" + America + ":53, 来自 1.2.3.4" + China + ".\n"},
    {std::string(300, '1') + ".2.3.4 \n", std::string(300, '1') + ".2.3.4 \n"},
};

TEST(AnnotatedText, IsTheInputWithEachAddressesPlace)
{
    const ScratchFolder folder;
    const std::string places = PlacesFile(folder);
    std::string text;
    std::string annotated;
    for (const Piece &piece : Pieces) {
        text += piece.text;
        annotated += piece.annotated;
    }
    // The last line has no line break, and gets none.
    const FinishedRun run = Annotate(places, text + "last 8.8.4.4");
    EXPECT_EQ(run.output, annotated + "last 8.8.4.4" + America);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exitStatus, 0);
}

// Largest resident size of the children waited for so far, in bytes. A child counts the test's own
// largest size too, whose memory it shared until it started the program: the test keeps that small.
long LargestChild()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss * 1024;
}

// The pieces without their line breaks, in the same random order each time, to about size bytes:
// chunks end anywhere among them.
template <typename Take> void PiecesInALine(std::size_t size, const Take &take)
{
    std::mt19937 random(20260318);
    for (std::size_t taken = 0; taken < size;) {
        const Piece &piece = Pieces[random() % std::size(Pieces)];
        take(std::string_view(piece.text).substr(0, piece.text.size() - 1),
             std::string_view(piece.annotated).substr(0, piece.annotated.size() - 1));
        taken += piece.text.size();
    }
}

TEST(AnnotatedText, ALineWithoutEndIsCopiedExactlyInLittleMemory)
{
    constexpr std::size_t LineSize = 32 << 20;
    const ScratchFolder folder;
    const std::string places = PlacesFile(folder);
    ASSERT_EQ(Annotate(places, "1.2.3.4\n").exitStatus, 0);
    const long small = LargestChild();

    const std::string line = (folder.Path() / "line.txt").string();
    {
        std::ofstream file(line, std::ios::binary);
        PiecesInALine(LineSize, [&file](std::string_view text, std::string_view) { file << text << ' '; });
    }
    // Under AddressSanitizer the memory that the program frees waits in a quarantine of up to 256 MiB,
    // which would count here as the program's own: it is given back at once instead.
    if (const char *sanitizer = std::getenv("ASAN_OPTIONS"))
        setenv("ASAN_OPTIONS", (std::string(sanitizer) + ":quarantine_size_mb=0").c_str(), 1);
    const FinishedRun run = RunProgram("http://127.0.0.1:9", {"--annotate", "--data", places}, line);
    EXPECT_LT(LargestChild() - small, long(LineSize / 4));
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    std::string annotated;
    PiecesInALine(LineSize, [&annotated](std::string_view, std::string_view text) { (annotated += text) += ' '; });
    EXPECT_TRUE(run.output == annotated) << "the output differs, " << run.output.size() << " bytes for "
                                         << annotated.size();
}

// A service of the tests' own that knows one address; the others it does not find.
CannedAnswer KnowingOne(const std::string &head)
{
    if (head.starts_with("GET /service/getIpInfo.php?ip=192.0.2.7 "))
        return WholeAnswer(LengthFramedAnswer(LocationServiceJson));
    return WholeAnswer("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
}

TEST(AnnotatedText, LooksUpEachAddressOnceAndCountsWhatFailed)
{
    LoopbackServer server(KnowingOne);
    const std::string base = Utf8(server.BaseUrl());
    const InputFile input("192.0.2.7 192.0.2.9 192.0.2.7\n192.0.2.9, 192.0.2.7\n");
    const FinishedRun run = RunProgram(base, {"--annotate"}, input.Path());
    const std::string place = " [Examplia East North Riverton NetCo]";
    EXPECT_EQ(run.output,
              "192.0.2.7" + place + " 192.0.2.9 192.0.2.7" + place + "\n192.0.2.9, 192.0.2.7" + place + "\n");
    EXPECT_EQ(run.errors, "quellory: 1 of 2 addresses looked up had no answer, the first 192.0.2.9: the service "
                          "answered with status 404 (service " +
                              base + ")\n");
    EXPECT_EQ(run.exitStatus, 1);
    const std::vector<std::string> heads = server.ReceivedHeads();
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_TRUE(heads[0].starts_with("GET /service/getIpInfo.php?ip=192.0.2.7 ")) << heads[0];
    EXPECT_TRUE(heads[1].starts_with("GET /service/getIpInfo.php?ip=192.0.2.9 ")) << heads[1];
}

} // namespace
