#include "curllibrary.h"

#include <dlfcn.h>

#include <cstdio>

namespace lookups {

namespace {

// Both sonames are libcurl 4, built against OpenSSL or GnuTLS; the first has stayed since 2006.
constexpr const char *SystemSonames[] = {"libcurl.so.4", "libcurl-gnutls.so.4"};

template <typename Function> bool Find(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

bool FindAll(void *library, CurlLibrary &curl)
{
    return Find(library, "curl_easy_init", curl.easyInit) && Find(library, "curl_easy_setopt", curl.easySetopt) &&
           Find(library, "curl_easy_perform", curl.easyPerform) &&
           Find(library, "curl_easy_getinfo", curl.easyGetinfo) &&
           Find(library, "curl_easy_cleanup", curl.easyCleanup) &&
           Find(library, "curl_slist_append", curl.slistAppend) &&
           Find(library, "curl_slist_free_all", curl.slistFreeAll);
}

std::string VersionText(unsigned version)
{
    return std::to_string(version >> 16) + '.' + std::to_string((version >> 8) & 0xFF) + '.' +
           std::to_string(version & 0xFF);
}

std::string Listed(std::span<const char *const> sonames)
{
    std::string list;
    for (const char *soname : sonames)
        list += (list.empty() ? "" : ", ") + std::string(soname);
    return list;
}

// The library's functions when it has them all, is new enough and initialises; else what it lacks.
CurlLoad Use(void *library, const std::string &soname)
{
    decltype(&curl_version_info) versionInfo = nullptr;
    decltype(&curl_global_init) globalInit = nullptr;
    CurlLibrary curl{};
    if (!Find(library, "curl_version_info", versionInfo) || !Find(library, "curl_global_init", globalInit) ||
        !FindAll(library, curl))
        return {std::nullopt, soname + " lacks some of libcurl's functions"};
    const unsigned version = versionInfo(CURLVERSION_NOW)->version_num;
    if (version < OldestCurlVersion)
        return {std::nullopt, soname + " is version " + VersionText(version)};
    // Before any handle exists, which would otherwise do it on its own, unsafely for other threads.
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return {std::nullopt, soname + " failed to initialise"};
    return {curl, {}};
}

} // namespace

CurlLoad LoadCurl(std::span<const char *const> sonames)
{
    std::string found = "none of " + Listed(sonames) + " is installed";
    for (const char *soname : sonames) {
        void *const library = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            continue;
        CurlLoad load = Use(library, soname);
        // A usable library stays loaded for the life of the process.
        if (load.library)
            return load;
        dlclose(library);
        found = load.problem;
    }
    return {std::nullopt, "libcurl " + VersionText(OldestCurlVersion) + " or newer is needed for lookups; " + found};
}

const CurlLibrary *Curl()
{
    static const std::optional<CurlLibrary> curl = [] {
        CurlLoad load = LoadCurl(SystemSonames);
        // Once per process: every lookup fails the same way, and the window shows nothing of it.
        if (!load.library)
            std::fprintf(stderr, "quellory: %s\n", load.problem.c_str());
        return load.library;
    }();
    return curl ? &*curl : nullptr;
}

} // namespace lookups
