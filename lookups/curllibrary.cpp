#include "curllibrary.h"

#include <dlfcn.h>

#include <optional>

namespace lookups {

namespace {

// libcurl's soname has stayed the same since 2006.
constexpr const char *CurlSoname = "libcurl.so.4";

template <typename Function> bool Find(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

std::optional<CurlLibrary> Load()
{
    // Kept loaded for the life of the process.
    void *const library = dlopen(CurlSoname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return std::nullopt;
    CurlLibrary curl{};
    if (!Find(library, "curl_easy_init", curl.easyInit) || !Find(library, "curl_easy_setopt", curl.easySetopt) ||
        !Find(library, "curl_easy_perform", curl.easyPerform) ||
        !Find(library, "curl_easy_getinfo", curl.easyGetinfo) ||
        !Find(library, "curl_easy_cleanup", curl.easyCleanup) ||
        !Find(library, "curl_slist_append", curl.slistAppend) ||
        !Find(library, "curl_slist_free_all", curl.slistFreeAll))
        return std::nullopt;
    return curl;
}

} // namespace

const CurlLibrary *Curl()
{
    static const std::optional<CurlLibrary> curl = Load();
    return curl ? &*curl : nullptr;
}

} // namespace lookups
