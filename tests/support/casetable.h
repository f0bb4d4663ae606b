#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Rows of a case table carry a name that becomes the test's name and what a failure prints.
template <typename Case>
concept NamedCase = requires(const Case &row)
{
    std::string(row.name);
};

template <NamedCase Case> std::string CaseName(const testing::TestParamInfo<Case> &info) { return info.param.name; }

template <NamedCase Case> void PrintTo(const Case &row, std::ostream *out) { *out << row.name; }
