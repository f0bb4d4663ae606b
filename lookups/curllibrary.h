#pragma once

#include <curl/curl.h>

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

// libcurl, loaded on the first call; nullptr when it cannot be loaded.
const CurlLibrary *Curl();

} // namespace lookups
