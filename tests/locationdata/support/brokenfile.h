#pragma once

#include "anyformat.h"
#include "databasefile.h"
#include "dataformat.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// A way of breaking a data file that a test writes, and a part of the line that refuses it.
struct BrokenFile
{
    const char *name;
    void (*breakIt)(std::string &bytes);
    const char *message;
};

// Loads bytes, written as name, as format: the load must refuse them in one line that begins with
// the file's path and says message.
inline void ExpectRefusedInOneLine(const service::DataFormat &format, std::string_view bytes, const std::string &name,
                                   std::string_view message)
{
    ScratchFolder folder;
    const auto file = folder.Write(name, bytes);
    const auto loaded = service::LoadLocationSourceAs(format, file);
    ASSERT_FALSE(loaded);
    const std::string &why = loaded.Why();
    EXPECT_EQ(why.find(file.string() + ": "), 0u) << why;
    EXPECT_NE(why.find(message), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
}
