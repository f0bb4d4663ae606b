/*
 * Checks a store of texts by key through what Keep returns and what Find then sees, with ample
 * room, too little and none.
 */
#include "recordtexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace service;

namespace {

TEST(RecordTexts, KeepTheFirstTextOfAKey)
{
    RecordTexts texts(1024);
    EXPECT_FALSE(texts.Find(1));
    EXPECT_EQ(texts.Keep(1, "one"), "one");
    EXPECT_EQ(texts.Keep(1, "uno"), "one");
    EXPECT_EQ(texts.Find(1), "one");
    EXPECT_FALSE(texts.Find(2));
    EXPECT_FALSE(texts.Full());
}

TEST(RecordTexts, KeepWhatFitsTheirRoomAndHandBackTheRest)
{
    constexpr std::size_t Room = 4096;
    RecordTexts texts(Room);
    std::vector<std::string> made;
    for (std::uint64_t key = 0; key < 100; ++key) {
        // The 100 texts take 201 or 202 bytes each, 20190 in all, about five times Room, so some
        // cannot be kept; Keep must still answer with the right text.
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
    // The lower bound catches a store that gives up early.
    EXPECT_GT(keptBytes, Room / 2);
    EXPECT_LE(keptBytes, Room);
    EXPECT_TRUE(texts.Full());
}

TEST(RecordTexts, WithoutRoomKeepNothing)
{
    RecordTexts texts(0);
    EXPECT_TRUE(texts.Full());
    EXPECT_EQ(texts.Keep(1, "one"), "one");
    EXPECT_FALSE(texts.Find(1));
}

} // namespace
