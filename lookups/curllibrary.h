#pragma once

#include <curl/curl.h>

#include <optional>
#include <span>
#include <string>

namespace lookups {

// The libcurl functions that the web request calls, taken from the shared library when the first
// request is made. Linked in, libcurl would come with its two dozen libraries (TLS, Kerberos, LDAP,
// SSH) at every start, which then takes far longer to show the window and holds several MiB more,
// all for requests that only clicks make.
struct CurlLibrary
{
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_perform) easyPerform;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_slist_append) slistAppend;
    decltype(&curl_slist_free_all) slistFreeAll;
};

// The oldest libcurl that has every option the web request sets (CURLOPT_PROTOCOLS_STR came in 7.85.0).
inline constexpr unsigned OldestCurlVersion = CURL_VERSION_BITS(7, 85, 0);

// What loading libcurl came to: its functions, or one line that says why there are none.
struct CurlLoad
{
    std::optional<CurlLibrary> library;
    std::string problem;
};

// Loads the first of these libraries that is there, has every function and is new enough, and
// initialises it. An older one counts as missing and is unloaded again.
CurlLoad LoadCurl(std::span<const char *const> sonames);

// libcurl from the system, loaded on the first call; nullptr when it cannot be used, which the
// first call writes to standard error.
const CurlLibrary *Curl();

} // namespace lookups
