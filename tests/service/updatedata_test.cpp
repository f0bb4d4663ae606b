// quellory-update-data against a stand-in of the npm registry on 127.0.0.1, with the built service
// checking the file and a running one reading it.
#include "casetable.h"
#include "databasefile.h"
#include "loopbackserver.h"
#include "onecountrydata.h"
#include "registrystandin.h"
#include "serviceprocess.h"
#include "spawnedprogram.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <map>

namespace {

// Case rows print by their names.
using ::PrintTo;
using namespace std::chrono_literals;
using std::chrono::sys_days;

constexpr std::string_view Program = "quellory-update-data";

// Far longer than an update on loopback takes on a busy machine; only a hung command reaches it.
constexpr std::chrono::minutes Patience{2};

// No process has a larger id than Linux's PID_MAX_LIMIT, 2^22.
constexpr std::string_view GonePid = "4194305";

const std::string InstalledPublished = "2023-01-02T03:04:05.000Z";
const std::string NewPublished = "2024-03-01T12:34:56.789Z";
constexpr std::chrono::system_clock::time_point NewPublishedTime =
    sys_days{std::chrono::March / 1 / 2024} + 12h + 34min + 56s + 789ms;

// ip2region's package: the data at data/ip2region.db.
PublishedPackage DataPackage(const std::string &version, const std::string &published, const std::string &data,
                             const std::string &pathInPackage = "data/ip2region.db")
{
    const std::string tarball = PackageTarball({{"package.json", R"({"name":"ip2region"})"}, {pathInPackage, data}});
    return {"ip2region", version, tarball, Sha512Integrity(tarball), published};
}

PublishedPackage NewVersion() { return DataPackage("2.0.0", NewPublished, OneCountryFile("Second")); }

std::map<std::string, std::string> FilesIn(const std::filesystem::path &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = FileBytes(entry.path());
    return files;
}

std::chrono::system_clock::time_point ModifiedAt(const std::filesystem::path &file)
{
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(std::filesystem::last_write_time(file)));
}

bool OthersMayRead(const std::filesystem::path &path)
{
    using std::filesystem::perms;
    const perms needed =
        std::filesystem::is_directory(path) ? perms::others_read | perms::others_exec : perms::others_read;
    return (std::filesystem::status(path).permissions() & needed) == needed;
}

// Blocks SIGHUP in this thread and in those it starts later, so that a SIGHUP sent to the test waits
// pending: once a command has ended, whether it sent one can be told for sure.
class HangUpCatcher
{
public:
    HangUpCatcher()
    {
        sigemptyset(&m_hangUp);
        sigaddset(&m_hangUp, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &m_hangUp, &m_before);
    }
    ~HangUpCatcher()
    {
        Caught();
        pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }
    HangUpCatcher(const HangUpCatcher &) = delete;
    HangUpCatcher &operator=(const HangUpCatcher &) = delete;

    // Whether one came since the last call; takes it.
    bool Caught() const
    {
        const timespec now{0, 0};
        return sigtimedwait(&m_hangUp, nullptr, &now) == SIGHUP;
    }

private:
    sigset_t m_hangUp;
    sigset_t m_before;
};

// The target holds version 1.0.0, installed by the command itself, whose reloads signal the test.
class UpdateData : public testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(m_temporary);
        const RegistryStandIn registry(DataPackage("1.0.0", InstalledPublished, OneCountryFile("First")));
        const FinishedRun run = Update(registry.Url());
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        ASSERT_TRUE(m_hangUps.Caught());
        m_installed = FilesIn(m_data);
        m_installedAt = ModifiedAt(m_target);
    }

    // Runs the command in a bare environment where any host but 127.0.0.1 is only reached through a
    // proxy that refuses, so that a command that lost its --registry reaches no real registry.
    FinishedRun Update(const std::string &registryUrl, const std::vector<std::string> &options = {})
    {
        const std::string proxy = "http://127.0.0.1:" + std::to_string(m_deadProxy.Port());
        std::vector<std::string> words{"/usr/bin/env",
                                       "-i",
                                       "PATH=" QUELLORY_SERVICE_PROGRAM_FOLDER ":/usr/bin:/bin",
                                       "TMPDIR=" + m_temporary.string(),
                                       "http_proxy=" + proxy,
                                       "all_proxy=" + proxy,
                                       "no_proxy=127.0.0.1",
                                       QUELLORY_UPDATE_DATA_COMMAND,
                                       "--registry",
                                       registryUrl,
                                       "--target",
                                       m_target.string(),
                                       "--reload-pid",
                                       std::to_string(getpid())};
        words.insert(words.end(), options.begin(), options.end());
        // As strict as an operator's may be: the service, a user of its own, must still read the data.
        const mode_t umaskBefore = umask(077);
        FinishedRun run = RunToEnd(words, Patience);
        umask(umaskBefore);
        return run;
    }

    // The one line a failed step writes, the data and its stamp as they were, no reload, no leftovers.
    void ExpectNothingChanged(const FinishedRun &run, const std::string &step)
    {
        EXPECT_NE(run.exitStatus, 0);
        EXPECT_TRUE(run.errors.starts_with(std::string(Program) + ": " + step + ": ")) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_TRUE(run.errors.ends_with('\n')) << run.errors;
        EXPECT_EQ(FilesIn(m_data), m_installed);
        EXPECT_EQ(ModifiedAt(m_target), m_installedAt);
        EXPECT_FALSE(m_hangUps.Caught());
        EXPECT_TRUE(std::filesystem::is_empty(m_temporary));
    }

    const HangUpCatcher m_hangUps;
    const DeadLoopbackPort m_deadProxy;
    const ScratchFolder m_folder;
    const std::filesystem::path m_temporary = m_folder.Path() / "tmp";
    const std::filesystem::path m_data = m_folder.Path() / "data";
    const std::filesystem::path m_target = m_data / "location-data";
    std::map<std::string, std::string> m_installed;
    std::chrono::system_clock::time_point m_installedAt;
};

TEST_F(UpdateData, SwapsInTheNewVersionWithItsPublicationTimeAndTheServiceReadsIt)
{
    PublishedPackage scoped = NewVersion();
    scoped.name = "@quellory-test/location-data";
    const RegistryStandIn registry(scoped);
    ServiceProcess service({"--data", m_target.string()});
    ASSERT_TRUE(service.NextLogLine().starts_with("info started "));

    const FinishedRun run = Update(registry.Url(), {"--package", scoped.name, "--file", "data/ip2region.db",
                                                    "--reload-pid", std::to_string(service.Pid())});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, m_target.string() + " now holds @quellory-test/location-data 2.0.0, published " +
                              NewPublished + "; sent SIGHUP to process " + std::to_string(service.Pid()) + "\n");
    EXPECT_EQ(FileBytes(m_target), OneCountryFile("Second"));
    EXPECT_EQ(ModifiedAt(m_target), NewPublishedTime);
    // The service runs as a user of its own.
    EXPECT_TRUE(OthersMayRead(m_data));
    EXPECT_TRUE(OthersMayRead(m_target));
    EXPECT_EQ(service.NextLogLine(), "info reloaded data=" + m_target.string() +
                                         " data_format=ip2region data_ranges=1 data_built=" + NewPublished +
                                         " data_built_from=file-time");
    EXPECT_EQ(registry.RequestLines(),
              (std::vector<std::string>{"GET /@quellory-test%2flocation-data HTTP/1.1",
                                        "GET /@quellory-test/location-data/-/location-data-2.0.0.tgz HTTP/1.1"}));
    EXPECT_EQ(FilesIn(m_data).size(), m_installed.size());
    EXPECT_TRUE(std::filesystem::is_empty(m_temporary));
}

TEST_F(UpdateData, TheVersionInPlaceAgainDoesNothing)
{
    const PublishedPackage again = NewVersion();
    const RegistryStandIn registry(again);
    ASSERT_EQ(Update(registry.Url()).exitStatus, 0);
    ASSERT_TRUE(m_hangUps.Caught());
    const std::map<std::string, std::string> updated = FilesIn(m_data);

    const FinishedRun run = Update(registry.Url());
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.output, m_target.string() + " holds ip2region 2.0.0 already; nothing to do\n");
    EXPECT_EQ(FilesIn(m_data), updated);
    EXPECT_EQ(ModifiedAt(m_target), NewPublishedTime);
    EXPECT_FALSE(m_hangUps.Caught());
    // The second run fetched the metadata alone.
    EXPECT_EQ(registry.RequestLines(),
              (std::vector<std::string>{"GET /ip2region HTTP/1.1", "GET /ip2region/-/ip2region-2.0.0.tgz HTTP/1.1",
                                        "GET /ip2region HTTP/1.1"}));
}

struct FailureCase
{
    const char *name;
    PublishedPackage (*package)();
    const char *step;
};

const FailureCase FailureCases[] = {
    {"MetadataNotFound",
     [] {
         PublishedPackage package = NewVersion();
         package.metadataFound = false;
         return package;
     },
     "metadata"},
    {"TarballNotFound",
     [] {
         PublishedPackage package = NewVersion();
         package.tarballFound = false;
         return package;
     },
     "download"},
    {"IntegrityOfOtherBytes",
     [] {
         PublishedPackage package = NewVersion();
         package.integrity = Sha512Integrity("other bytes");
         return package;
     },
     "integrity"},
    {"IntegrityNotSha512",
     [] {
         PublishedPackage package = NewVersion();
         package.integrity = "sha1-rN4LLwV6bCtgRsqwIB/BrSrUFXE=";
         return package;
     },
     "integrity"},
    {"FileMissingFromTarball",
     [] { return DataPackage("2.0.0", NewPublished, OneCountryFile("Second"), "data/other.db"); }, "extract"},
    {"FileThatDoesNotLoad", [] { return DataPackage("2.0.0", NewPublished, "not a location database"); }, "check"},
};

class UpdateDataFailure : public UpdateData, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(UpdateDataFailure, ChangesNothingAndNamesTheStep)
{
    const RegistryStandIn registry(GetParam().package());
    ExpectNothingChanged(Update(registry.Url()), GetParam().step);
}

INSTANTIATE_TEST_SUITE_P(Registry, UpdateDataFailure, testing::ValuesIn(FailureCases), CaseName<FailureCase>);

TEST_F(UpdateData, ARegistryThatRefusesConnectionsChangesNothing)
{
    const DeadLoopbackPort registry;
    const std::u16string url = registry.BaseUrl();
    ExpectNothingChanged(Update({url.begin(), url.end()}), "metadata");
}

TEST_F(UpdateData, AFailedReloadPutsTheOldFileBack)
{
    const RegistryStandIn registry(NewVersion());
    ExpectNothingChanged(Update(registry.Url(), {"--reload-pid", std::string(GonePid)}), "reload");
}

} // namespace
