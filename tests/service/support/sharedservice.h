#pragma once

#include "serviceprocess.h"

#include <gtest/gtest.h>

#include <memory>

// A test suite whose tests share one service, started before the first with Suite::Options() and
// stopped after the last, where it has to end cleanly. When it cannot start, each test fails saying
// so, after the reason that SetUpTestSuite() gave.
template <typename Suite, typename Base = testing::Test> class SharedServiceSuite : public Base
{
protected:
    static void SetUpTestSuite() { s_service = std::make_unique<ServiceProcess>(Suite::Options()); }
    static void TearDownTestSuite()
    {
        if (s_service) {
            EXPECT_EQ(s_service->Stop(), 0);
        }
        s_service.reset();
    }
    void SetUp() override { ASSERT_TRUE(s_service) << "the suite's service did not start"; }

    static ServiceProcess &Service() { return *s_service; }

private:
    inline static std::unique_ptr<ServiceProcess> s_service;
};
