/*
 * Times one fetch over loopback in two ways that get the same canned answer: through
 * lookups::FetchText and through a plain libcurl easy handle. Each benchmark starts a
 * LoopbackServer of its own before the timed loop and checks the text in every iteration, so a
 * failed fetch ends the run with an error. Registration then pairs the two by name.
 */
#include "roundtripbench.h"

#include "locationquery.h"
#include "loopbackserver.h"
#include "sampleanswer.h"
#include "webrequest.h"

#include <curl/curl.h>

namespace {

// The service's answer with the head it comes with.
CannedAnswer ServiceAnswer(const std::string &body)
{
    // The length counts bytes, so body must already be in UTF-8, where a Chinese character such as
    // those in the answer takes 3.
    return WholeAnswer("HTTP/1.1 200 OK\r\nServer: Tengine\r\nContent-Type: text/html;charset=UTF-8\r\n"
                       "Content-Length: " +
                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

std::u16string QueryUrl(const LoopbackServer &server)
{
    return lookups::MakeLocationUrl(server.BaseUrl(), u"115.239.211.112");
}

void FetchWithOurRequest(benchmark::State &state)
{
    const std::u16string answer = TypicalLocationAnswer();
    const LoopbackServer server(ServiceAnswer(Utf8(answer)));
    const std::u16string url = QueryUrl(server);
    for (auto _ : state) {
        const std::optional<std::u16string> text = lookups::TextOf(lookups::FetchText(url, lookups::BrowserUserAgent));
        // An empty optional also differs from the answer, so a failed fetch and a wrong text both
        // end here.
        if (text != answer) {
            state.SkipWithError("FetchText did not return the answer");
            break;
        }
    }
}

// libcurl may hand over a body in several pieces, hence the append; returning anything but the
// full byte count would make it abort the transfer.
std::size_t AppendBody(char *data, std::size_t size, std::size_t count, void *body)
{
    static_cast<std::string *>(body)->append(data, size * count);
    return size * count;
}

// A fresh easy handle per request, as FetchText makes; no proxy, so that it stays on loopback, and
// no signals, as FetchText asks too: what is compared is the work around the request, not curl's.
void FetchWithBareCurl(benchmark::State &state)
{
    const std::string answer = Utf8(TypicalLocationAnswer());
    const LoopbackServer server(ServiceAnswer(answer));
    const std::string url = Utf8(QueryUrl(server));
    for (auto _ : state) {
        std::string body;
        CURL *const curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        const CURLcode result = curl_easy_perform(curl);
        // Freed before the check, so that the break below leaks no handle.
        curl_easy_cleanup(curl);
        if (result != CURLE_OK || body != answer) {
            state.SkipWithError("libcurl did not return the answer");
            break;
        }
    }
}

} // namespace

std::vector<Comparison> RegisterRoundTripBenchmarks()
{
    WithSpread(benchmark::RegisterBenchmark("round_trip/FetchText", FetchWithOurRequest));
    WithSpread(benchmark::RegisterBenchmark("round_trip/bare_libcurl", FetchWithBareCurl));
    // These repeat the names registered above, so rename both together.
    return {{"location query round trip", "round_trip/FetchText", "round_trip/bare_libcurl", "", 1.1}};
}
