#pragma once

#include "result.h"

#include <gtest/gtest.h>

// Passes for a value, or for something done, and prints why where the result is a failure:
// ASSERT_TRUE(Succeeded(database.Reload(file))).
template <typename T> testing::AssertionResult Succeeded(const quellory::Result<T> &result)
{
    if (result)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "failed: " << result.Why();
}
