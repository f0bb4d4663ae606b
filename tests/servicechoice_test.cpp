#include "casetable.h"
#include "servicechoice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A settings file's content; Missing leaves no file, Folder puts a folder in its place.
constexpr const char *Missing = nullptr;
constexpr const char *Folder = "<folder>";

struct SourceCase
{
    const char *name;
    std::optional<QString> commandLine;
    std::optional<QString> environment;
    const char *userFile;
    const char *systemFile;
    // The chosen base and its source ("user" and "system" for the two files), or the error line.
    QString base;
    QString source;
    QStringList warnings;
    QString error;
};

class ServiceSourceOrder : public testing::TestWithParam<SourceCase>
{
protected:
    // Writes the two settings files and gives their paths, the user's first.
    QStringList SettingsFiles(const SourceCase &row)
    {
        QStringList files;
        for (const auto &[folder, content] : {std::pair{"user", row.userFile}, std::pair{"system", row.systemFile}}) {
            const QString path = m_folder.filePath(QStringLiteral("%1/quellory/quellory.conf").arg(folder));
            files += path;
            if (content == Missing)
                continue;
            EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            if (content == Folder) {
                EXPECT_TRUE(QDir().mkpath(path));
                continue;
            }
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        return files;
    }

    // The test's paths in place of the words "user" and "system".
    QString Named(QString text) const
    {
        text.replace(QStringLiteral("<user>"), m_folder.filePath(QStringLiteral("user/quellory/quellory.conf")));
        return text.replace(QStringLiteral("<system>"),
                            m_folder.filePath(QStringLiteral("system/quellory/quellory.conf")));
    }

    QTemporaryDir m_folder;
};

TEST_P(ServiceSourceOrder, FirstSetSourceWins)
{
    const SourceCase &row = GetParam();
    ASSERT_TRUE(m_folder.isValid());
    const auto chosen = ChooseService({row.commandLine, row.environment, SettingsFiles(row)});

    if (!row.error.isEmpty()) {
        ASSERT_FALSE(chosen);
        EXPECT_EQ(QString::fromStdString(chosen.Why()), row.error);
        return;
    }
    ASSERT_TRUE(chosen) << chosen.Why();
    const ServiceChoice &choice = *chosen;
    QStringList warnings;
    for (const QString &warning : row.warnings)
        warnings += Named(warning);
    EXPECT_EQ(choice.warnings, warnings);
    EXPECT_EQ(choice.source, Named(row.source));
    const std::u16string base = row.base.toStdU16String();
    EXPECT_EQ(choice.endpoints.location, base);
    EXPECT_EQ(choice.endpoints.echo, base);
    EXPECT_EQ(choice.endpoints.updateSite, base);
}

const QString CommandLineBase = QStringLiteral("http://cli.example:1");
const QString EnvironmentBase = QStringLiteral("http://env.example:2");
const char *const UserFile = "service=http://user.example:3\n";
const char *const SystemFile = "[General]\nservice=https://system.example/geo/\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ServiceSourceOrder,
    testing::Values(
        SourceCase{
            "NothingSetGivesTheBuiltIn", {}, {}, Missing, Missing, "http://www.quellory.com", "built-in", {}, {}},
        SourceCase{"CommandLineBeatsAll",
                   CommandLineBase,
                   EnvironmentBase,
                   UserFile,
                   SystemFile,
                   CommandLineBase,
                   "--service",
                   {},
                   {}},
        SourceCase{"EnvironmentBeatsFiles",
                   {},
                   EnvironmentBase,
                   UserFile,
                   SystemFile,
                   EnvironmentBase,
                   "QUELLORY_SERVICE",
                   {},
                   {}},
        SourceCase{"UserFileBeatsSystemFile", {}, {}, UserFile, SystemFile, "http://user.example:3", "<user>", {}, {}},
        SourceCase{
            "SystemFileBeatsBuiltIn", {}, {}, Missing, SystemFile, "https://system.example/geo", "<system>", {}, {}},
        SourceCase{"FileWithoutTheKeyIsPassedOverSilently",
                   {},
                   {},
                   "[General]\nother=1\n",
                   SystemFile,
                   "https://system.example/geo",
                   "<system>",
                   {},
                   {}},
        SourceCase{"QuotedValueWithComma",
                   {},
                   {},
                   "service=\"http://user.example/a,b\"\n",
                   SystemFile,
                   "http://user.example/a,b",
                   "<user>",
                   {},
                   {}},
        SourceCase{"UnquotedValueWithComma",
                   {},
                   {},
                   "service=http://user.example/a,b\n",
                   SystemFile,
                   "http://user.example/a,b",
                   "<user>",
                   {},
                   {}},
        SourceCase{"BadCommandLineStopsEvenWithAGoodEnvironment",
                   "ftp://cli.example",
                   EnvironmentBase,
                   UserFile,
                   SystemFile,
                   {},
                   {},
                   {},
                   "quellory: --service: the service address \"ftp://cli.example\" has a scheme other than http and "
                   "https"},
        SourceCase{"EmptyCommandLineStops",
                   QString(),
                   EnvironmentBase,
                   Missing,
                   Missing,
                   {},
                   {},
                   {},
                   "quellory: --service: the service address \"\" is empty"},
        SourceCase{"BadEnvironmentStops",
                   {},
                   "http://env.example/?x=1",
                   UserFile,
                   SystemFile,
                   {},
                   {},
                   {},
                   "quellory: QUELLORY_SERVICE: the service address \"http://env.example/?x=1\" has a query (\"?\")"},
        SourceCase{"BadAddressInUserFileFallsThrough",
                   {},
                   {},
                   "service=user.example\n",
                   SystemFile,
                   "https://system.example/geo",
                   "<system>",
                   {"quellory: <user>: the service address \"user.example\" has no scheme: it must begin with "
                    "http:// or https://; passed over"},
                   {}},
        SourceCase{"EmptyValueInUserFileFallsThrough",
                   {},
                   {},
                   "service=\n",
                   SystemFile,
                   "https://system.example/geo",
                   "<system>",
                   {"quellory: <user>: the service address \"\" is empty; passed over"},
                   {}},
        SourceCase{"UnreadableUserFileFallsThrough",
                   {},
                   {},
                   Folder,
                   SystemFile,
                   "https://system.example/geo",
                   "<system>",
                   {"quellory: <user>: cannot be read; passed over"},
                   {}},
        SourceCase{"BothFilesBrokenGivesTheBuiltIn",
                   {},
                   {},
                   "service=http://user.example:99999\n",
                   "service=http://a@system.example\n",
                   "http://www.quellory.com",
                   "built-in",
                   {"quellory: <user>: the service address \"http://user.example:99999\" has a port that is not a "
                    "number from 1 to 65535; passed over",
                    "quellory: <system>: the service address \"http://a@system.example\" has a user name or "
                    "password; passed over"},
                   {}}),
    CaseName<SourceCase>);

// Sets an environment variable for one test and puts the old value back after it.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const QByteArray &value)
        : m_name(name), m_old(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_wasSet;
};

TEST(SourcesOfThisRun, FilesFollowTheConfigurationFoldersOfTheDesktop)
{
    const ScopedVariable home("XDG_CONFIG_HOME", "/tmp/quellory-test-home");
    const ScopedVariable dirs("XDG_CONFIG_DIRS", "/tmp/quellory-test-a:/tmp/quellory-test-b");
    EXPECT_EQ(ServiceSettingsFiles(), (QStringList{"/tmp/quellory-test-home/quellory/quellory.conf",
                                                   "/tmp/quellory-test-a/quellory/quellory.conf",
                                                   "/tmp/quellory-test-b/quellory/quellory.conf"}));
}

TEST(SourcesOfThisRun, SystemFolderIsEtcXdgByDefault)
{
    const ScopedVariable home("XDG_CONFIG_HOME", "/tmp/quellory-test-home");
    const ScopedVariable dirs("XDG_CONFIG_DIRS", "");
    EXPECT_EQ(ServiceSettingsFiles(),
              (QStringList{"/tmp/quellory-test-home/quellory/quellory.conf", "/etc/xdg/quellory/quellory.conf"}));
}

TEST(SourcesOfThisRun, EnvironmentCountsOnlyWhenNotEmpty)
{
    {
        const ScopedVariable set("QUELLORY_SERVICE", "http://env.example");
        EXPECT_EQ(SourcesOfThisRun(std::nullopt).environment, QStringLiteral("http://env.example"));
    }
    {
        const ScopedVariable empty("QUELLORY_SERVICE", "");
        EXPECT_FALSE(SourcesOfThisRun(std::nullopt).environment);
    }
    EXPECT_EQ(SourcesOfThisRun(QStringLiteral("http://cli.example")).commandLine, QStringLiteral("http://cli.example"));
}

} // namespace
