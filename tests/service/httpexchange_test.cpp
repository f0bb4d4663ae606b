#include "casetable.h"
#include "httpexchange.h"

#include <boost/beast/http/write.hpp>

#include <gtest/gtest.h>

#include <sstream>

using namespace service;
namespace http = boost::beast::http;

namespace {

using ::PrintTo;

struct ResponseCase
{
    const char *name;
    http::status status;
    unsigned version;
    const char *contentType; // none when empty
    std::string body;
    bool keepAlive;
    bool headOnly; // the body left out, its length kept, as for a HEAD request
};

class ResponseBytes : public testing::TestWithParam<ResponseCase>
{
};

// The bytes the service writes are the ones Beast's own serializer would: status line, fields in
// their order, blank line, body.
TEST_P(ResponseBytes, AreWhatBeastWouldWrite)
{
    const ResponseCase &row = GetParam();
    HttpResponse response(row.status, row.version);
    if (*row.contentType != 0)
        response.set(http::field::content_type, row.contentType);
    response.keep_alive(row.keepAlive);
    response.body() = row.body;
    response.prepare_payload();
    if (row.headOnly)
        response.body().clear();
    std::ostringstream beast;
    beast << response;

    // Written over a longer response, as a connection's buffer is: nothing of it may stay.
    std::string bytes(600, 'x');
    WriteResponseBytes(response, bytes);
    EXPECT_EQ(bytes, beast.str());
}

INSTANTIATE_TEST_SUITE_P(
    Http, ResponseBytes,
    testing::Values(
        ResponseCase{"JsonKeptAlive", http::status::ok, 11, "application/json;charset=UTF-8",
                     R"({"code":0,"data":{"country":"日本"}})", true, false},
        ResponseCase{"HeadKeepsTheLength", http::status::ok, 11, "text/plain", "127.0.0.1", true, true},
        ResponseCase{"Http10KeptAlive", http::status::ok, 10, "text/plain", "ok", true, false},
        ResponseCase{"Http10Closed", http::status::not_found, 10, "", {}, false, false},
        ResponseCase{"RefusedAndClosed", http::status::request_header_fields_too_large, 11, "", {}, false, false},
        ResponseCase{"OverRate", http::status::too_many_requests, 11, "application/json;charset=UTF-8",
                     R"({"code":4,"data":"over max qps"})", false, false},
        ResponseCase{"Stopping", http::status::service_unavailable, 11, "text/plain", "stopping", true, false}),
    CaseName<ResponseCase>);

} // namespace
