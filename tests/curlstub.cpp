// A stand-in for libcurl that reports the version it was built for and counts its initialisations.
// The loader may call nothing else: any other function aborts the test.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdlib>

extern "C" {

int curl_stub_global_inits = 0;

curl_version_info_data *curl_version_info(CURLversion)
{
    static curl_version_info_data info = [] {
        curl_version_info_data data{};
        data.age = CURLVERSION_NOW;
        data.version = "stub";
        data.version_num = CURL_VERSION_BITS(7, STUB_CURL_MINOR, 0);
        return data;
    }();
    return &info;
}

CURLcode curl_global_init(long)
{
    ++curl_stub_global_inits;
    return CURLE_OK;
}

CURL *curl_easy_init() { std::abort(); }
CURLcode curl_easy_setopt(CURL *, CURLoption, ...) { std::abort(); }
CURLcode curl_easy_perform(CURL *) { std::abort(); }
CURLcode curl_easy_getinfo(CURL *, CURLINFO, ...) { std::abort(); }
void curl_easy_cleanup(CURL *) { std::abort(); }
curl_slist *curl_slist_append(curl_slist *, const char *) { std::abort(); }
void curl_slist_free_all(curl_slist *) { std::abort(); }
}
