#pragma once

#include "serviceprocess.h"

#include <gtest/gtest.h>

#include <memory>

// A test suite whose tests share one service, started before the first with Suite::Options() and
// stopped after the last, where it has to end cleanly.
template <typename Suite, typename Base = testing::Test> class SharedServiceSuite : public Base
{
protected:
    static void SetUpTestSuite() { s_service = std::make_unique<ServiceProcess>(Suite::Options()); }
    static void TearDownTestSuite()
    {
        EXPECT_EQ(s_service->Stop(), 0);
        s_service.reset();
    }

    static ServiceProcess &Service() { return *s_service; }

private:
    inline static std::unique_ptr<ServiceProcess> s_service;
};
