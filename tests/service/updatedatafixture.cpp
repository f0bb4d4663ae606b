/*
 * Runs the update command in a closed environment and compares what it leaves behind. SetUp()
 * installs version 1.0.0 through Update() and records the files and the time stamp, which
 * ExpectNothingChanged() holds against a later failed run. Update() names the test process for the
 * reload, and HangUpCatcher keeps that signal pending. A test therefore has to take the signal of
 * a successful run with Caught() before it can tell whether the next run sent one.
 */
#include "updatedatafixture.h"

#include "onecountrydata.h"

#include <sys/stat.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Far longer than an update on loopback takes on a busy machine; only a hung command reaches it.
constexpr std::chrono::minutes Patience{2};

} // namespace

const std::string InstalledPublished = "2023-01-02T03:04:05.000Z";
const std::string NewPublished = "2024-03-01T12:34:56.789Z";
// The same instant as NewPublished, to the millisecond; the two have to be changed together.
const std::chrono::system_clock::time_point NewPublishedTime =
    std::chrono::sys_days{std::chrono::March / 1 / 2024} + 12h + 34min + 56s + 789ms;

PublishedPackage DataPackage(const std::string &version, const std::string &published, const std::string &data,
                             const std::string &pathInPackage)
{
    // The integrity is computed from this very tarball, so the package passes that check unless a
    // test changes a field afterwards.
    const std::string tarball = PackageTarball({{"package.json", R"({"name":"ip2region"})"}, {pathInPackage, data}});
    return {"ip2region", version, tarball, Sha512Integrity(tarball), published};
}

PublishedPackage NewVersion()
{
    PublishedPackage package = DataPackage("2.0.0", NewPublished, OneCountryFile("Second"));
    package.license = "Apache-2.0";
    return package;
}

std::map<std::string, std::string> FilesIn(const std::filesystem::path &folder)
{
    // The map sorts by name, so two listings compare equal whatever order the directory gives.
    std::map<std::string, std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = FileBytes(entry.path());
    return files;
}

std::chrono::system_clock::time_point ModifiedAt(const std::filesystem::path &file)
{
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before a test compares it with a publication time.
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(std::filesystem::last_write_time(file)));
}

bool OthersMayRead(const std::filesystem::path &path)
{
    using std::filesystem::perms;
    // Others need the execute bit on a folder to open the files in it; reading alone would only
    // list their names.
    const perms needed =
        std::filesystem::is_directory(path) ? perms::others_read | perms::others_exec : perms::others_read;
    return (std::filesystem::status(path).permissions() & needed) == needed;
}

HangUpCatcher::HangUpCatcher()
{
    sigemptyset(&m_hangUp);
    sigaddset(&m_hangUp, SIGHUP);
    // A blocked SIGHUP stays pending, where its default action would end the test process.
    pthread_sigmask(SIG_BLOCK, &m_hangUp, &m_before);
}

HangUpCatcher::~HangUpCatcher()
{
    // A signal still pending must be taken before the old mask returns, or unblocking would
    // deliver it.
    Caught();
    pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
}

bool HangUpCatcher::Caught() const
{
    // With a zero timeout the call returns at once, with the pending signal or with -1. Pending
    // SIGHUPs do not queue, so two sent between calls count as one.
    const timespec now{0, 0};
    return sigtimedwait(&m_hangUp, nullptr, &now) == SIGHUP;
}

void UpdateData::SetUp()
{
    std::filesystem::create_directory(m_temporary);
    const RegistryStandIn registry(DataPackage("1.0.0", InstalledPublished, OneCountryFile("First")));
    const FinishedRun run = Update(registry.Url());
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    ASSERT_TRUE(m_hangUps.Caught());
    m_installed = FilesIn(m_data);
    m_installedAt = ModifiedAt(m_target);
}

FinishedRun UpdateData::Update(const std::string &registryUrl, const std::vector<std::string> &options,
                               const std::vector<std::string> &environment)
{
    const std::string proxy = "http://127.0.0.1:" + std::to_string(m_deadProxy.Port());
    // env -i drops everything inherited, so the command sees only the settings listed here and
    // those of the caller, which come later and win over the same names.
    std::vector<std::string> words{"/usr/bin/env",
                                   "-i",
                                   "PATH=" QUELLORY_SERVICE_PROGRAM_FOLDER ":/usr/bin:/bin",
                                   "TMPDIR=" + m_temporary.string(),
                                   "http_proxy=" + proxy,
                                   "https_proxy=" + proxy,
                                   "all_proxy=" + proxy,
                                   "no_proxy=127.0.0.1"};
    words.insert(words.end(), environment.begin(), environment.end());
    words.insert(words.end(), {QUELLORY_UPDATE_DATA_COMMAND, "--registry", registryUrl, "--target", m_target.string(),
                               "--reload-pid", std::to_string(getpid())});
    words.insert(words.end(), options.begin(), options.end());
    // As strict as an operator's may be: the service, a user of its own, must still read the data.
    const mode_t umaskBefore = umask(077);
    // The child inherits the umask. It belongs to the whole process, so it is put back right after
    // the run.
    FinishedRun run = RunToEnd(words, Patience);
    umask(umaskBefore);
    return run;
}

void UpdateData::ExpectNothingChanged(const FinishedRun &run, const std::string &step)
{
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_TRUE(run.errors.starts_with(std::string(UpdateProgram) + ": " + step + ": ")) << run.errors;
    // Exactly one line break, and the next check finds it at the end: the error is a single whole
    // line.
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_TRUE(run.errors.ends_with('\n')) << run.errors;
    EXPECT_EQ(FilesIn(m_data), m_installed);
    EXPECT_EQ(ModifiedAt(m_target), m_installedAt);
    EXPECT_FALSE(m_hangUps.Caught());
    EXPECT_TRUE(std::filesystem::is_empty(m_temporary));
}
