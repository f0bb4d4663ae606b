// Data files that cannot be used, named at a reload: the data in use stays, one line says why, and
// the service goes on accepting and stops on SIGTERM.
#include "casetable.h"
#include "databasefile.h"
#include "httpbytes.h"
#include "onecountrydata.h"
#include "rawhttpclient.h"
#include "reloader.h"
#include "serviceprocess.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>

using namespace std::chrono_literals;

namespace {

std::string CountryOf(const ServiceProcess &service)
{
    RawHttpClient client(service.Port());
    client.Send(Get("/service/getIpInfo.php?ip=1.2.3.4"));
    return CountryNamed(client.Receive().body);
}

struct BadFileCase
{
    const char *name;
    // Puts the bad thing at path in place of the good file.
    void (*place)(const ScratchFolder &folder, const std::filesystem::path &path);
    std::string reason;
};

class ReloadOfABadFile : public testing::TestWithParam<BadFileCase>
{
};

TEST_P(ReloadOfABadFile, KeepsTheDataAndGoesOnServing)
{
    ScratchFolder folder;
    const std::filesystem::path file = folder.Write("data.db", OneCountryFile("First"));
    // The good file is well under this limit; the test's large file is over it.
    ServiceProcess service({"--data", file.string(), "--max-data-bytes", "4096"});
    ASSERT_TRUE(service.NextLogLine().starts_with("info started "));

    std::filesystem::remove(file);
    GetParam().place(folder, file);
    service.Signal(SIGHUP);
    EXPECT_EQ(service.NextLogLine(),
              "error reload failed, the data in use stays reason=\"" + file.string() + ": " + GetParam().reason + '"');
    // Each lookup comes on a new connection: the service still accepts, with the data it had.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CountryOf(service), "First");
    EXPECT_EQ(service.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReloadOfABadFile,
    testing::Values(BadFileCase{"Directory",
                                [](const ScratchFolder &, const std::filesystem::path &path) {
                                    std::filesystem::create_directory(path);
                                },
                                "is not a regular file"},
                    // Opening a FIFO for reading would wait for a writer that never comes.
                    BadFileCase{
                        "Fifo",
                        [](const ScratchFolder &, const std::filesystem::path &path) { mkfifo(path.c_str(), 0600); },
                        "is not a regular file"},
                    BadFileCase{"OverTheSizeLimit",
                                [](const ScratchFolder &folder, const std::filesystem::path &) {
                                    folder.Write("data.db", std::string(4097, 'x'));
                                },
                                "holds 4097 bytes, more than the 4096 that --max-data-bytes allows"},
                    BadFileCase{"IndexOutsideTheFile",
                                [](const ScratchFolder &folder, const std::filesystem::path &) {
                                    std::string bytes = OneCountryFile("Second");
                                    PutUint32Le(bytes, LastBlockField, 1u << 30);
                                    folder.Write("data.db", bytes);
                                },
                                "the header's index (26 to 1073741824) lies outside the file's 38 bytes"},
                    BadFileCase{"Missing", [](const ScratchFolder &, const std::filesystem::path &) {},
                                "cannot be opened: No such file or directory"},
                    // Root reads any file whatever its mode, so the file stays unreadable by being a link to itself.
                    BadFileCase{"LinkLoop",
                                [](const ScratchFolder &, const std::filesystem::path &path) {
                                    std::filesystem::create_symlink(path, path);
                                },
                                "cannot be opened: Too many levels of symbolic links"}),
    CaseName<BadFileCase>);

TEST(StartWithABadFile, EndsWithItsLine)
{
    ScratchFolder folder;
    const FinishedRun run = RunServiceProgram({"--data", folder.Path().string()});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(WithoutTimeStamp(run.errors),
              "error cannot load the data reason=\"" + folder.Path().string() + ": is not a regular file\"\n");
}

TEST(SignalStorm, LeavesTheServiceServingAndStoppable)
{
    ScratchFolder folder;
    const std::filesystem::path file = folder.Write("data.db", OneCountryFile("First"));
    ServiceProcess service({"--data", file.string()});
    ASSERT_TRUE(service.NextLogLine().starts_with("info started "));
    for (int i = 0; i < 2000; ++i)
        service.Signal(SIGHUP);
    EXPECT_EQ(CountryOf(service), "First");
    EXPECT_EQ(service.Stop(), 0);
}

// Requests that come while a reload runs make one more reload after it, however many they are.
TEST(Reloader, MergesRequestsDuringAReload)
{
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool release = false;
    std::atomic<int> finished = 0;
    {
        service::Reloader reloader([&] {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            ++finished;
        });
        reloader.Request();
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return started == 1; });
        }
        for (int i = 0; i < 1000; ++i)
            reloader.Request();
        {
            const std::lock_guard lock(mutex);
            release = true;
        }
        changed.notify_all();
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return started == 2; }));
    }
    // The destructor waited for the second reload; nothing asked for a third.
    EXPECT_EQ(finished, 2);
}

// A stop does not wait for the reload under way, however long it takes, and starts none after it.
TEST(Reloader, StopsWithoutWaitingForTheReloadUnderWay)
{
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool release = false;
    {
        service::Reloader reloader([&] {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        });
        reloader.Request();
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return started == 1; }));
        }
        reloader.Request();
        EXPECT_TRUE(reloader.StopWithoutWaiting());
        reloader.Request();
        const std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    // The destructor waited for the first reload alone: the ones asked for around the stop never ran.
    EXPECT_EQ(started, 1);
}

TEST(Reloader, StopsAtOnceWithNoReloadUnderWay)
{
    service::Reloader reloader([] {});
    EXPECT_FALSE(reloader.StopWithoutWaiting());
}

} // namespace
