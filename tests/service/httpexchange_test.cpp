#include "beastmessage.h"
#include "casetable.h"
#include "httpexchange.h"

#include <boost/beast/http/write.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace service;
namespace {

using ::PrintTo;

struct ResponseCase
{
    const char *name;
    HttpAnswer answer;
};

class ResponseOnTheWire : public testing::TestWithParam<ResponseCase>
{
};

// The bytes the service writes are the ones Beast's own serializer writes for the same message:
// status line, fields in their order, blank line, body.
TEST_P(ResponseOnTheWire, IsWhatBeastWouldWrite)
{
    const HttpAnswer &answer = GetParam().answer;
    std::ostringstream beast;
    beast << AsBeastMessage(answer);

    const std::string bytes = AnswerBytes(answer);
    EXPECT_EQ(bytes, beast.str());
    // Made in one allocation of the size it needs.
    EXPECT_EQ(bytes.capacity(), std::max(bytes.size(), std::string().capacity()));
}

constexpr std::string_view Json = "application/json;charset=UTF-8";

INSTANTIATE_TEST_SUITE_P(
    Http, ResponseOnTheWire,
    testing::Values(
        ResponseCase{"JsonKeptAlive", {200, 11, std::string(Json), true, R"({"code":0,"data":{"country":"日本"}})"}},
        ResponseCase{"HeadKeepsTheLength", {200, 11, "text/plain", true, "127.0.0.1", true}},
        ResponseCase{"PageNotSniffed", {200, 11, "text/html;charset=UTF-8", true, "<!DOCTYPE html><title>x</title>"}},
        ResponseCase{"Http10KeptAlive", {200, 10, "text/plain", true, "ok"}},
        ResponseCase{"Http10Closed", {404, 10, "", false, {}}},
        ResponseCase{"RefusedAndClosed", {431, 11, "", false, {}}},
        ResponseCase{"OverRate", {429, 11, std::string(Json), false, R"({"code":4,"data":"over max qps"})"}},
        ResponseCase{"Stopping", {503, 11, "text/plain", true, "stopping"}},
        ResponseCase{"ClosedAtAStop", {200, 11, "text/plain", false, "ok", false, true}},
        ResponseCase{"Http10ClosedAtAStop", {200, 10, "text/plain", false, "ok", false, true}}),
    CaseName<ResponseCase>);

} // namespace
