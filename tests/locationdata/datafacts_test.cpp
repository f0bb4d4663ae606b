// What is told of a data file beside its format: the licence recorded in FILE.licence, its first line
// when short and printable, and nothing, at once, for anything else in its place.
#include "anyformat.h"
#include "databasefile.h"
#include "datafacts.h"
#include "succeeded.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace service;

namespace {

TEST(DataFacts, TheLicenceIsTheFirstLineBesideTheFile)
{
    ScratchFolder folder;
    const auto data = folder.Write("data.db", DatabaseBytes({{0, 0xffffffff, "a|0|0|0|0"}}));
    auto source = LoadLocationSource(data, DefaultMaxDataBytes);
    ASSERT_TRUE(Succeeded(source));
    const struct
    {
        const char *what;
        std::optional<std::string> written; // nothing: a FIFO in its place
        std::optional<std::string> licence;
    } cases[] = {
        {"one line", "CC-BY-4.0\n", "CC-BY-4.0"},
        {"more lines", "MIT\nthe text of the licence\n", "MIT"},
        {"no line break", "Apache-2.0", "Apache-2.0"},
        {"a line too long", std::string(200, 'x') + "\n", std::nullopt},
        {"a control character", "MIT\x1b[2J\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"a FIFO, never waited on", std::nullopt, std::nullopt},
    };
    const std::filesystem::path licence = data.string() + ".licence";
    EXPECT_EQ(SourceDataFacts(data, **source).licence, std::nullopt) << "none written";
    for (const auto &row : cases) {
        std::filesystem::remove(licence);
        if (row.written)
            folder.Write("data.db.licence", *row.written);
        else
            ASSERT_EQ(mkfifo(licence.c_str(), 0600), 0);
        EXPECT_EQ(SourceDataFacts(data, **source).licence, row.licence) << row.what;
    }
}

} // namespace
