#pragma once

// What the tests of quellory-update-data share: a target that holds a first version, installed by
// the command itself from a stand-in of the npm registry, and the command run against stand-ins.
#include "databasefile.h"
#include "loopbackserver.h"
#include "publisherstandins.h"
#include "spawnedprogram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

inline constexpr std::string_view UpdateProgram = "quellory-update-data";

// No process has a larger id than Linux's PID_MAX_LIMIT, 2^22.
inline constexpr std::string_view GonePid = "4194305";

extern const std::string InstalledPublished;
extern const std::string NewPublished;
extern const std::chrono::system_clock::time_point NewPublishedTime;

// ip2region's package: the data at data/ip2region.db.
PublishedPackage DataPackage(const std::string &version, const std::string &published, const std::string &data,
                             const std::string &pathInPackage = "data/ip2region.db");
PublishedPackage NewVersion();

std::map<std::string, std::string> FilesIn(const std::filesystem::path &folder);
std::chrono::system_clock::time_point ModifiedAt(const std::filesystem::path &file);
bool OthersMayRead(const std::filesystem::path &path);

// Blocks SIGHUP in this thread and in those it starts later, so that a SIGHUP sent to the test waits
// pending: once a command has ended, whether it sent one can be told for sure.
class HangUpCatcher
{
public:
    HangUpCatcher();
    ~HangUpCatcher();
    HangUpCatcher(const HangUpCatcher &) = delete;
    HangUpCatcher &operator=(const HangUpCatcher &) = delete;

    // Whether one came since the last call; takes it.
    bool Caught() const;

private:
    sigset_t m_hangUp;
    sigset_t m_before;
};

// The target holds version 1.0.0, installed by the command itself, whose reloads signal the test.
class UpdateData : public testing::Test
{
protected:
    void SetUp() override;

    // Runs the command with these options and NAME=value settings in a bare environment where any
    // host but 127.0.0.1 is only reached through a proxy that refuses, so that a command that lost
    // its --registry reaches no real registry.
    FinishedRun Update(const std::string &registryUrl, const std::vector<std::string> &options = {},
                       const std::vector<std::string> &environment = {});

    // The one line a failed step writes, the data and its stamp as they were, no reload, no leftovers.
    void ExpectNothingChanged(const FinishedRun &run, const std::string &step);

    const HangUpCatcher m_hangUps;
    const DeadLoopbackPort m_deadProxy;
    const ScratchFolder m_folder;
    const std::filesystem::path m_temporary = m_folder.Path() / "tmp";
    const std::filesystem::path m_data = m_folder.Path() / "data";
    const std::filesystem::path m_target = m_data / "location-data";
    std::map<std::string, std::string> m_installed;
    std::chrono::system_clock::time_point m_installedAt;
};
