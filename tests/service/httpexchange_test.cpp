#include "casetable.h"
#include "httpexchange.h"

#include <boost/beast/http/write.hpp>

#include <gtest/gtest.h>

#include <algorithm>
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

class ResponseOnTheWire : public testing::TestWithParam<ResponseCase>
{
};

// The bytes the service writes are the ones Beast's own serializer would: status line, fields in
// their order, blank line, body.
TEST_P(ResponseOnTheWire, IsWhatBeastWouldWrite)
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

    const std::string bytes = ResponseBytes(response);
    EXPECT_EQ(bytes, beast.str());
    // Made in one allocation of the size it needs.
    EXPECT_EQ(bytes.capacity(), std::max(bytes.size(), std::string().capacity()));
}

INSTANTIATE_TEST_SUITE_P(
    Http, ResponseOnTheWire,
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
