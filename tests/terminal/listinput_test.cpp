// The lines of a list as the lookups from a terminal read them: whole lines in order across the
// blocks they are read in, a line without end kept to its start, and a wait for input told before it
// is waited for.
#include "listinput.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ReadLine
{
    std::string text;
    bool cut = false;
    bool operator==(const ReadLine &) const = default;
};

void PrintTo(const ReadLine &line, std::ostream *out)
{
    *out << '"' << line.text.substr(0, 40) << (line.text.size() > 40 ? "...\"" : "\"") << " (" << line.text.size()
         << " bytes" << (line.cut ? ", cut)" : ")");
}

// Every line of input, written to a pipe by a thread of its own: a pipe takes 64 KiB at a time.
std::vector<ReadLine> LinesOf(const std::string &input)
{
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    std::jthread writer([&input, end = ends[1]] {
        for (std::size_t written = 0; written < input.size();) {
            const ssize_t count = write(end, input.data() + written, input.size() - written);
            if (count <= 0)
                break;
            written += std::size_t(count);
        }
        close(end);
    });
    ListInput list(ends[0]);
    std::vector<ReadLine> lines;
    while (const auto line = list.Next())
        lines.push_back({std::string(line->text), line->cut});
    EXPECT_EQ(list.ReadError(), 0);
    writer.join();
    close(ends[0]);
    return lines;
}

struct LinesCase
{
    const char *name;
    std::string input;
    std::vector<ReadLine> lines;
};

const std::string Kept(ListInput::LongestLineKept, '7');

const LinesCase LinesCases[] = {
    {"Empty", "", {}},
    {"LastLineWithoutBreak", "1.2.3.4\n5.6.7.8", {{"1.2.3.4"}, {"5.6.7.8"}}},
    {"BlankLinesAndBlanksKept", "\n \r\n\n", {{""}, {" \r"}, {""}}},
    {"LongestKeptWhole", Kept + "\n1.2.3.4\n", {{Kept}, {"1.2.3.4"}}},
    {"OneByteLongerIsCut", Kept + "8\n1.2.3.4\n", {{Kept, true}, {"1.2.3.4"}}},
    {"WithoutEndIsCut", "1.2.3.4\n" + Kept + std::string(std::size_t{16} << 20, '9'), {{"1.2.3.4"}, {Kept, true}}},
    {"LongOverManyBlocksThenMore", Kept + std::string(std::size_t{1} << 20, 'x') + "\nend\n", {{Kept, true}, {"end"}}},
    {"NulBytesStay", std::string("a\0b\n", 4), {{std::string("a\0b", 3)}}},
};

class ListLines : public testing::TestWithParam<LinesCase>
{
};

TEST_P(ListLines, AreReadWholeInOrder) { EXPECT_EQ(LinesOf(GetParam().input), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(Inputs, ListLines, testing::ValuesIn(LinesCases),
                         [](const testing::TestParamInfo<LinesCase> &info) { return info.param.name; });

// Short lines across many blocks: none is split where a block ends.
TEST(ListLinesAcrossBlocks, StayWhole)
{
    std::string input;
    std::vector<ReadLine> expected;
    for (int i = 0; i < 100000; ++i) {
        expected.push_back({std::to_string(i * 7919)});
        input += expected.back().text + '\n';
    }
    EXPECT_EQ(LinesOf(input), expected);
}

// The wait is told before it begins, so that the answers so far can go out first; a file never waits.
TEST(ListWaiting, IsToldOnlyWhenTheInputHasNothingReady)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "1.2.3.4\n", 8), 8);
    ListInput list(ends[0]);
    int waits = 0;
    const auto waiting = [&] {
        ++waits;
        // Only now does the next line come.
        EXPECT_EQ(write(ends[1], "5.6.7.8\n", 8), 8);
        close(ends[1]);
    };
    ASSERT_TRUE(list.Next(waiting));
    EXPECT_EQ(waits, 0);
    const auto second = list.Next(waiting);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text, "5.6.7.8");
    EXPECT_EQ(waits, 1);
    close(ends[0]);

    char path[] = "/tmp/quellory-list-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    unlink(path);
    ASSERT_EQ(write(file, "1.2.3.4\n5.6.7.8", 15), 15);
    lseek(file, 0, SEEK_SET);
    ListInput fromFile(file);
    waits = 0;
    while (fromFile.Next([&] { ++waits; })) {
    }
    EXPECT_EQ(waits, 0);
    close(file);
}

TEST(ListReadError, EndsTheLinesAndIsKept)
{
    const int folder = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ListInput list(folder);
    EXPECT_FALSE(list.Next());
    EXPECT_EQ(list.ReadError(), EISDIR);
    close(folder);
}

} // namespace
