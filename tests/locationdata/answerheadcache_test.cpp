/*
 * Checks a cache of texts by key with a fixed arena: Keep returns the text first kept under a key,
 * or a text equal to the one passed in when there is no room, so callers can use its result either
 * way.
 */
#include "answerheadcache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace service;

namespace {

TEST(AnswerHeadCache, KeepTheFirstTextOfAKey)
{
    AnswerHeadCache texts(1024);
    EXPECT_FALSE(texts.Find(1));
    EXPECT_EQ(texts.Keep(1, "one"), "one");
    EXPECT_EQ(texts.Keep(1, "uno"), "one");
    EXPECT_EQ(texts.Find(1), "one");
    EXPECT_FALSE(texts.Find(2));
    EXPECT_FALSE(texts.Full());
}

TEST(AnswerHeadCache, KeepWhatFitsTheirArenaAndHandBackTheRest)
{
    constexpr std::size_t Arena = 4096;
    AnswerHeadCache texts(Arena);
    std::vector<std::string> made;
    for (std::uint64_t key = 0; key < 100; ++key) {
        // Texts of 201 or 202 bytes, 20,190 in all, so an arena of 4096 can hold 20 at most.
        made.push_back(std::string(200, char('a' + key % 26)) + std::to_string(key));
        EXPECT_EQ(texts.Keep(key, made.back()), made.back());
    }
    std::size_t keptBytes = 0;
    for (std::uint64_t key = 0; key < made.size(); ++key) {
        if (const std::optional<std::string_view> kept = texts.Find(key)) {
            EXPECT_EQ(*kept, made[key]);
            keptBytes += kept->size();
        }
    }
    // Guards against a cache that gives up early: at least 11 texts must have been kept.
    EXPECT_GT(keptBytes, Arena / 2);
    EXPECT_LE(keptBytes, Arena);
    EXPECT_TRUE(texts.Full());
}

TEST(AnswerHeadCache, WithoutArenaKeepNothing)
{
    AnswerHeadCache texts(0);
    EXPECT_TRUE(texts.Full());
    EXPECT_EQ(texts.Keep(1, "one"), "one");
    EXPECT_FALSE(texts.Find(1));
}

} // namespace
