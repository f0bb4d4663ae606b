/*
 * Checks two steps of an HTTP exchange without a socket: writing an answer as bytes, and deciding
 * from a request's head whether the connection stays open. The first suite compares ResponseBytes
 * with what Beast streams for the same answer, so no expected bytes are written by hand. The
 * second parses a literal head, passes the parser and the read's result to Respond, and looks at
 * keepAlive.
 */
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
    // Goes into the test's name, so it must be unique in its table and hold only letters, digits
    // and underscores, as gtest demands.
    const char *name;
    HttpResponse answer;
};

class ResponseOnTheWire : public testing::TestWithParam<ResponseCase>
{
};

// The bytes the service writes are the ones Beast's own serializer writes for the same message:
// status line, fields in their order, blank line, body.
TEST_P(ResponseOnTheWire, IsWhatBeastWouldWrite)
{
    const HttpResponse &answer = GetParam().answer;
    std::ostringstream beast;
    beast << AsBeastMessage(answer);

    // The capacity check below allows for the room a std::string has inside itself before it
    // allocates, hence the max.
    const std::string bytes = ResponseBytes(answer);
    EXPECT_EQ(bytes, beast.str());
    // Made in one allocation of the size it needs.
    EXPECT_EQ(bytes.capacity(), std::max(bytes.size(), std::string().capacity()));
}

constexpr std::string_view Json = "application/json;charset=UTF-8";

// Versions are written as Beast numbers them: 11 is HTTP/1.1, 10 is HTTP/1.0. The two characters
// of 日本 take six bytes in UTF-8, so a length counted in characters would differ from Beast's.
// 4294967295 is the largest 32-bit unsigned number, ten digits long, which tries the size reckoned
// for the text.
INSTANTIATE_TEST_SUITE_P(
    Http, ResponseOnTheWire,
    testing::Values(
        ResponseCase{"JsonKeptAlive", {200, 11, Json, true, R"({"code":0,"data":{"country":"日本"}})"}},
        ResponseCase{"HeadKeepsTheLength", {200, 11, "text/plain", true, "127.0.0.1", true}},
        ResponseCase{"PageNotSniffed", {200, 11, "text/html;charset=UTF-8", true, "<!DOCTYPE html><title>x</title>"}},
        ResponseCase{"Http10KeptAlive", {200, 10, "text/plain", true, "ok"}},
        ResponseCase{"Http10Closed", {404, 10, "", false, {}}},
        ResponseCase{"RefusedAndClosed", {431, 11, "", false, {}}},
        ResponseCase{"OverRate",
                     {429, 11, Json, false, R"({"code":4,"data":"over max qps"})", false, false, 3, "50;w=1"}},
        ResponseCase{"OverRateWithoutABody", {429, 10, "", false, {}, false, false, 4294967295u}},
        ResponseCase{"Stopping", {503, 11, "text/plain", true, "stopping"}},
        ResponseCase{"ClosedAtAStop", {200, 11, "text/plain", false, "ok", false, true}},
        ResponseCase{"Http10ClosedAtAStop", {200, 10, "text/plain", false, "ok", false, true}}),
    CaseName<ResponseCase>);

struct ConnectionCase
{
    const char *name;
    // A whole head with its blank line: one cut short fails the asserts before Respond is called.
    std::string_view head;
    bool keptAlive;
};

class ConnectionFields : public testing::TestWithParam<ConnectionCase>
{
};

// A close option in any Connection field, in any case and place of its list, closes the connection;
// HTTP/1.0 stays open only when it asks to.
TEST_P(ConnectionFields, DecideWhetherTheConnectionStaysOpen)
{
    HeadParser parser;
    boost::beast::error_code error;
    const std::string_view head = GetParam().head;
    const std::size_t taken = parser.put(boost::asio::buffer(head.data(), head.size()), error);
    ASSERT_FALSE(error) << error.message();
    ASSERT_TRUE(parser.is_header_done());
    // The handler answers 200 to every request and says nothing of the connection, so the rows
    // differ in keepAlive only through their heads.
    const HttpResponse answer = Respond({error, taken, 8192}, parser, "192.0.2.1", {}, [](const ServiceRequest &) {
        return ServiceResponse{200, "text/plain", "ok"};
    });
    EXPECT_EQ(answer.status, 200u);
    EXPECT_EQ(answer.keepAlive, GetParam().keptAlive);
}

// The options closed and x-close contain the word close but are not it, so a search for a
// substring would fail that row. The rows with two Connection fields fail if only the first is
// read.
INSTANTIATE_TEST_SUITE_P(
    Http, ConnectionFields,
    testing::Values(
        ConnectionCase{"Http11ByDefault", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", true},
        ConnectionCase{"Http11Close", "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", false},
        ConnectionCase{"Http11CloseInASecondField",
                       "GET / HTTP/1.1\r\nHost: a\r\nConnection: keep-alive\r\nConnection: close\r\n\r\n", false},
        ConnectionCase{"Http11CloseLastInTheList",
                       "GET / HTTP/1.1\r\nHost: a\r\nConnection: Keep-Alive , X-Trace,CLOSE\r\n\r\n", false},
        ConnectionCase{"Http11OtherOptions", "GET / HTTP/1.1\r\nHost: a\r\nConnection: closed, x-close\r\n\r\n", true},
        ConnectionCase{"Http10ByDefault", "GET / HTTP/1.0\r\n\r\n", false},
        ConnectionCase{"Http10KeepAlive", "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
        ConnectionCase{"Http10KeepAliveThenClose", "GET / HTTP/1.0\r\nConnection: keep-alive, close\r\n\r\n", false},
        ConnectionCase{"Http10KeepAliveInASecondField",
                       "GET / HTTP/1.0\r\nConnection: x-trace\r\nConnection: keep-alive\r\n\r\n", true}),
    CaseName<ConnectionCase>);

} // namespace
