#include "webrequest.h"

#include "answercollector.h"
#include "bodytext.h"
#include "curllibrary.h"
#include "requesturl.h"

#include <array>
#include <memory>
#include <string_view>

namespace lookups {

namespace {

constexpr std::string_view AcceptedMediaTypes = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

struct EasyHandleCleanup
{
    void operator()(CURL *curl) const { Curl()->easyCleanup(curl); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleCleanup>;

struct HeaderListCleanup
{
    void operator()(curl_slist *list) const { Curl()->slistFreeAll(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListCleanup>;

// Header lines given to curl replace its own ones of the same name and go out in this order;
// curl adds none of its own beyond them for a plain GET.
HeaderList MakeHeaderList(const RequestUrl &url, std::string_view userAgent)
{
    std::string host = "Host: " + url.host;
    if (url.port != DefaultPort(url.secure)) {
        host += ':';
        host += std::to_string(url.port);
    }
    const std::array lines{
        host,
        "Accept: " + std::string(AcceptedMediaTypes),
        std::string("Accept-Encoding: identity"),
        "User-Agent: " + std::string(userAgent),
    };

    HeaderList list;
    for (const std::string &line : lines) {
        curl_slist *const grown = Curl()->slistAppend(list.get(), line.c_str());
        if (grown == nullptr)
            return nullptr;
        (void)list.release(); // grown is the same list, one line longer
        list.reset(grown);
    }
    return list;
}

bool SetOption(CURL *curl, CURLoption option, long value)
{
    return Curl()->easySetopt(curl, option, value) == CURLE_OK;
}

bool SetOption(CURL *curl, CURLoption option, const char *value)
{
    return Curl()->easySetopt(curl, option, value) == CURLE_OK;
}

bool Configure(CURL *curl, const RequestUrl &url, curl_slist *headers, const RequestLimits &limits)
{
    // curl only connects by this URL; the request line carries the target as it stands.
    const char *const scheme = url.secure ? "https" : "http";
    const std::string connectUrl = std::string(scheme) + "://" + url.host + ":" + std::to_string(url.port) + "/";
    return SetOption(curl, CURLOPT_URL, connectUrl.c_str()) &&
           SetOption(curl, CURLOPT_REQUEST_TARGET, url.target.c_str()) &&
           Curl()->easySetopt(curl, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
           SetOption(curl, CURLOPT_PROTOCOLS_STR, scheme) &&
           // An https service must show a certificate that the system's trust store vouches for, and
           // for its own name; nothing turns that off.
           SetOption(curl, CURLOPT_SSL_VERIFYPEER, 1L) && SetOption(curl, CURLOPT_SSL_VERIFYHOST, 2L) &&
           SetOption(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) &&
           SetOption(curl, CURLOPT_HTTP09_ALLOWED, 0L) &&
           // An empty proxy outweighs every proxy variable of the environment.
           SetOption(curl, CURLOPT_PROXY, "") && SetOption(curl, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4) &&
           SetOption(curl, CURLOPT_FOLLOWLOCATION, 0L) && SetOption(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L) &&
           SetOption(curl, CURLOPT_NOSIGNAL, 1L) &&
           SetOption(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count())) &&
           SetOption(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeout.count()));
}

bool IsSuccessStatus(long status) { return status >= 200 && status <= 299; }

// Why a transfer that delivered no body failed, by what curl says of it: its code, and for a
// certificate that was refused its words, which tell a name that does not match from the rest.
RequestFailure Reason(CURLcode result, std::string_view curlSays)
{
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return RequestFailure::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return RequestFailure::Unreachable;
    case CURLE_OPERATION_TIMEDOUT:
        return RequestFailure::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
        return RequestFailure::NoTlsHandshake;
    case CURLE_PEER_FAILED_VERIFICATION:
        // OpenSSL's and GnuTLS's words, as libcurl passes them on.
        if (curlSays.find("does not match target host name") != std::string_view::npos ||
            curlSays.find("no alternative certificate subject name matches") != std::string_view::npos)
            return RequestFailure::WrongName;
        return RequestFailure::Untrusted;
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return RequestFailure::Untrusted;
    default:
        return RequestFailure::BrokenAnswer;
    }
}

} // namespace

std::string Describe(const FailedRequest &failure)
{
    switch (failure.reason) {
    case RequestFailure::UnsendableUrl:
        return "the request's URL cannot be sent as it stands";
    case RequestFailure::NoLibrary:
        return "no libcurl 7.85.0 or newer is installed";
    case RequestFailure::HostNotFound:
        return "the service's host name does not resolve";
    case RequestFailure::Unreachable:
        return "no connection to the service could be made";
    case RequestFailure::TimedOut:
        return "the service did not answer in time";
    case RequestFailure::NoTlsHandshake:
        return "no secure connection: the TLS handshake failed (does the service speak https on that port?)";
    case RequestFailure::Untrusted:
        return "no secure connection: the service's certificate is not trusted";
    case RequestFailure::WrongName:
        return "no secure connection: the service's certificate is for another name";
    case RequestFailure::FailingStatus:
        return "the service answered with status " + std::to_string(failure.status);
    case RequestFailure::CutShort:
        return "the answer broke off";
    case RequestFailure::BrokenAnswer:
        break;
    }
    return "the service's answer broke off, or broke the protocol or a size limit";
}

// A curl handle, which keeps the connections it opened for its next transfers, and the buffer for
// curl's words on a failure; the buffer is the handle's as long as the handle lives.
struct RequestSession::KeptCurlHandle
{
    std::array<char, CURL_ERROR_SIZE> curlSays{};
    EasyHandle curl;
};

RequestSession::RequestSession() = default;

RequestSession::~RequestSession() = default;

namespace {

// What one transfer came to.
struct Transferred
{
    FetchedText text;
    // It failed on a kept connection before any answer came: the service had closed it meanwhile.
    bool closedUnused = false;
};

// One transfer of url over curl's handle, on a new connection when fresh.
Transferred Transfer(CURL *curl, std::array<char, CURL_ERROR_SIZE> &curlSays, const RequestUrl &url,
                     std::string_view userAgent, const RequestLimits &limits, bool fresh)
{
    curlSays.fill('\0');
    const HeaderList headers = MakeHeaderList(url, userAgent);
    AnswerCollector answer(curl, limits.maxBodyBytes);
    if (!headers || !Configure(curl, url, headers.get(), limits) || !answer.Attach() ||
        Curl()->easySetopt(curl, CURLOPT_ERRORBUFFER, curlSays.data()) != CURLE_OK ||
        !SetOption(curl, CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L))
        return {FailedRequest{RequestFailure::BrokenAnswer}};

    const CURLcode result = Curl()->easyPerform(curl);
    // The list goes with this transfer; the next one gives its own.
    Curl()->easySetopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist *>(nullptr));
    if (!answer.DeliveredBody(result)) {
        long newConnections = 1;
        long headBytes = 1;
        const bool closedUnused =
            (result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING) &&
            Curl()->easyGetinfo(curl, CURLINFO_NUM_CONNECTS, &newConnections) == CURLE_OK &&
            Curl()->easyGetinfo(curl, CURLINFO_HEADER_SIZE, &headBytes) == CURLE_OK && newConnections == 0 &&
            headBytes == 0;
        return {FailedRequest{Reason(result, curlSays.data())}, closedUnused};
    }
    if (result == CURLE_PARTIAL_FILE && limits.cutShortBodyFails)
        return {FailedRequest{RequestFailure::CutShort}};
    long status = 0;
    if (Curl()->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        return {FailedRequest{RequestFailure::BrokenAnswer}};
    if (!IsSuccessStatus(status))
        return {FailedRequest{RequestFailure::FailingStatus, status, answer.RetryAfter(), answer.AllowedRate()}};
    return {DecodeBodyText(answer.ContentType(), answer.Body())};
}

} // namespace

FetchedText FetchText(RequestSession &session, std::u16string_view url, std::string_view userAgent,
                      const RequestLimits &limits)
{
    const std::optional<RequestUrl> parts = ParseRequestUrl(url);
    if (!parts)
        return FailedRequest{RequestFailure::UnsendableUrl};
    if (Curl() == nullptr)
        return FailedRequest{RequestFailure::NoLibrary};
    if (!session.m_curl) {
        EasyHandle handle(Curl()->easyInit());
        if (!handle)
            return FailedRequest{RequestFailure::BrokenAnswer};
        session.m_curl = std::make_unique<RequestSession::KeptCurlHandle>();
        session.m_curl->curl = std::move(handle);
    }
    RequestSession::KeptCurlHandle &kept = *session.m_curl;
    Transferred transferred = Transfer(kept.curl.get(), kept.curlSays, *parts, userAgent, limits, false);
    // No answer came on a connection that the service had closed: the request goes once more, on a
    // new one. Only a kept connection can have been closed so, and GET changes nothing on the way.
    if (transferred.closedUnused)
        transferred = Transfer(kept.curl.get(), kept.curlSays, *parts, userAgent, limits, true);
    return std::move(transferred.text);
}

FetchedText FetchText(std::u16string_view url, std::string_view userAgent, const RequestLimits &limits)
{
    RequestSession once;
    return FetchText(once, url, userAgent, limits);
}

std::optional<std::u16string> TextOf(FetchedText fetched)
{
    if (!fetched)
        return std::nullopt;
    return std::move(fetched).Value();
}

} // namespace lookups
