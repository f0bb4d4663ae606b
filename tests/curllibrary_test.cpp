#include "curllibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stand-ins built beside this test (curlstub.cpp): libcurl 7.84.0, and the oldest usable, 7.85.0.
const std::string TooOld = OLD_CURL_STUB;
const std::string OldestUsable = OLDEST_USABLE_CURL_STUB;
// No file is expected at this path, so opening it fails.
const std::string Missing = TooOld + ".missing";
const std::string Needed = "libcurl 7.85.0 or newer is needed for lookups; ";

lookups::CurlLoad Load(const std::vector<std::string> &sonames)
{
    // The pointers refer to the caller's strings, which live until LoadCurl has returned.
    std::vector<const char *> names;
    for (const std::string &soname : sonames)
        names.push_back(soname.c_str());
    return lookups::LoadCurl(names);
}

// The file that the loaded functions come from.
std::string LoadedFile(const lookups::CurlLibrary &curl)
{
    Dl_info info{};
    // dladdr returns 0 when no loaded object contains the address. Any function of the library
    // would do, as they share one file.
    if (dladdr(reinterpret_cast<void *>(curl.easyInit), &info) == 0 || info.dli_fname == nullptr)
        return "(unknown)";
    return info.dli_fname;
}

// How often a stand-in was initialised; it is held loaded meanwhile, so the count outlives unloading.
class InitCount
{
public:
    // Opening a file that is already loaded gives the same object, so the counter read here is the
    // one that LoadCurl's initialisation raises.
    explicit InitCount(const std::string &stub) : m_library(dlopen(stub.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~InitCount() { dlclose(m_library); }
    // A copy would close the same handle a second time.
    InitCount(const InitCount &) = delete;
    InitCount &operator=(const InitCount &) = delete;

    int operator()() const { return *static_cast<const int *>(dlsym(m_library, "curl_stub_global_inits")); }

private:
    void *m_library;
};

struct LoadCase
{
    const char *what;
    std::vector<std::string> sonames;
    std::string loadedFrom; // the end of the file's path; empty when none may be loaded
    // Empty when a library is loaded. After a missing and a too old library, the text names only
    // the too old one.
    std::string problem;
};

TEST(CurlLibraryTest, LoadsTheFirstUsableLibrary)
{
    const LoadCase cases[] = {
        {"missing file", {Missing}, "", Needed + "none of " + Missing + " is installed"},
        {"all missing",
         {Missing, Missing + "2"},
         "",
         Needed + "none of " + Missing + ", " + Missing + "2 is installed"},
        {"too old", {TooOld}, "", Needed + TooOld + " is version 7.84.0"},
        {"missing, then too old", {Missing, TooOld}, "", Needed + TooOld + " is version 7.84.0"},
        {"not libcurl", {"libc.so.6"}, "", Needed + "libc.so.6 lacks some of libcurl's functions"},
        {"oldest usable", {OldestUsable}, OldestUsable, ""},
        {"missing, then usable", {Missing, OldestUsable}, OldestUsable, ""},
        {"too old, then usable", {TooOld, OldestUsable}, OldestUsable, ""},
        {"usable before too old", {OldestUsable, TooOld}, OldestUsable, ""},
        {"the system's", {"libcurl.so.4"}, "/libcurl.so.4", ""},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.what);
        const lookups::CurlLoad load = Load(c.sonames);
        EXPECT_EQ(load.problem, c.problem);
        // A mismatch ends the whole test here, so the rows after it are not tried.
        ASSERT_EQ(load.library.has_value(), !c.loadedFrom.empty());
        if (load.library) {
            EXPECT_TRUE(LoadedFile(*load.library).ends_with(c.loadedFrom)) << LoadedFile(*load.library);
        }
    }
}

TEST(CurlLibraryTest, InitialisesOnlyTheLibraryItKeeps)
{
    const InitCount tooOldInits(TooOld);
    const InitCount usableInits(OldestUsable);
    // An earlier test in the same process may have initialised this library already, so only the
    // difference counts. The too old one must stay at 0 throughout.
    const int usableBefore = usableInits();

    ASSERT_TRUE(Load({TooOld, OldestUsable}).library);
    EXPECT_EQ(tooOldInits(), 0);
    EXPECT_EQ(usableInits(), usableBefore + 1);
}

TEST(CurlLibraryTest, SystemLibraryMakesHandles)
{
    const lookups::CurlLoad load = Load({"libcurl.so.4"});
    ASSERT_TRUE(load.library) << load.problem;
    CURL *const handle = load.library->easyInit();
    ASSERT_NE(handle, nullptr);
    // libcurl knows this option since 7.85.0, the oldest version the loader takes.
    EXPECT_EQ(load.library->easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http"), CURLE_OK);
    load.library->easyCleanup(handle);
}

} // namespace
