// quellory-update-data's other sources on stand-ins on 127.0.0.1: a release's asset, as GitHub's API
// describes it, and a file at a plain URL whose name holds the month, as DB-IP publishes its own.
#include "casetable.h"
#include "onecountrydata.h"
#include "updatedatafixture.h"
#include "xdbfile.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Case rows print by their names.
using ::PrintTo;
using namespace std::chrono_literals;

const std::string Repository = "quellory-test/location-data";
const std::string Tag = "2024.03.01";
// Whole seconds, without the fraction that the npm times have; the output must repeat the text as
// it stands, and the file's time stamp must be the same instant.
const std::string ReleasePublished = "2024-03-01T12:34:56Z";
const std::string AssetName = "location-data.mmdb.gz";

// "http://127.0.0.1:<port>" of a port that refuses.
std::string UrlOf(const DeadLoopbackPort &port)
{
    const std::u16string url = port.BaseUrl();
    return {url.begin(), url.end()};
}

// What the target holds after an update: the data of the stand-ins' "Second" file.
const std::string SecondData = OneCountryFile("Second");

// The digest is taken from the bytes given, so an asset made here passes the integrity check. A
// test that wants a wrong digest or none builds the ReleaseAsset itself.
ReleaseAsset Asset(const std::string &name, const std::string &bytes)
{
    return {name, bytes, "sha256:" + Sha256Hex(bytes)};
}

// The year and month, months back from now, in UTC: "2026-12".
std::string Month(int monthsBack)
{
    const std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
    // The day is dropped before subtracting, so the 31st cannot lead to a date that does not
    // exist, and the year is carried: one month back from 2026-01 is 2025-12.
    const std::chrono::year_month month =
        std::chrono::year_month{today.year(), today.month()} - std::chrono::months{monthsBack};
    char text[16];
    // The zero padding matters, as the text has to equal what the command puts for %Y-%m: March
    // 2024 is "2024-03".
    std::snprintf(text, sizeof text, "%04d-%02u", int(month.year()), unsigned(month.month()));
    return text;
}

class UpdateFromRelease : public UpdateData
{
protected:
    // Options given here replace the default release and asset altogether, so a test of another
    // source does not name two sources by accident.
    FinishedRun UpdateFromStandIn(const std::vector<std::string> &options = {"--release", Repository, "--asset",
                                                                             AssetName})
    {
        std::vector<std::string> words{"--api", m_server.Url()};
        words.insert(words.end(), options.begin(), options.end());
        return Update(UrlOf(m_registry), words);
    }

    FileServerStandIn m_server;
    // No package comes from here: a command that fell back to the npm registry finds nothing.
    const DeadLoopbackPort m_registry;
};

TEST_F(UpdateFromRelease, SwapsInTheCheckedAssetWithTheReleaseTimeOnce)
{
    // The wanted asset comes second, so taking simply the first one would fail. It is published
    // gzipped, while the target must hold the unpacked bytes.
    m_server.PublishRelease(Repository, Tag, ReleasePublished,
                            {Asset("other.csv", "a,b\n"), Asset(AssetName, Gzipped(SecondData))});

    const FinishedRun run = UpdateFromStandIn();
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, m_target.string() + " now holds " + AssetName + " of " + Repository + " " + Tag +
                              ", published " + ReleasePublished + ", licence unknown; sent SIGHUP to process " +
                              std::to_string(getpid()) + "\n");
    // Also takes the signal, so that the check after the second run can only see a new one.
    EXPECT_TRUE(m_hangUps.Caught());
    EXPECT_EQ(FileBytes(m_target), SecondData);
    EXPECT_EQ(ModifiedAt(m_target), std::chrono::sys_days{std::chrono::March / 1 / 2024} + 12h + 34min + 56s);
    EXPECT_TRUE(OthersMayRead(m_target));
    // Without a licence in the release, the repository's is asked for.
    EXPECT_EQ(m_server.RequestLines(),
              (std::vector<std::string>{"GET /repos/" + Repository + "/releases/latest HTTP/1.1",
                                        "GET /download/" + Tag + "/" + AssetName + " HTTP/1.1",
                                        "GET /repos/" + Repository + "/license HTTP/1.1"}));
    // The line breaks on both sides make this match the whole header line, not a part of a longer
    // value.
    EXPECT_NE(m_server.RequestHeads().front().find("\r\nAccept: application/vnd.github+json\r\n"), std::string::npos);

    // The same release again: its description alone is fetched.
    const FinishedRun again = UpdateFromStandIn();
    EXPECT_EQ(again.exitStatus, 0) << again.errors;
    EXPECT_EQ(again.output, m_target.string() + " holds " + AssetName + " of " + Repository + " " + Tag +
                                " already; nothing to do\n");
    EXPECT_FALSE(m_hangUps.Caught());
    // Three requests of the first run and one of the second.
    EXPECT_EQ(m_server.RequestLines().size(), 4U);
    EXPECT_TRUE(std::filesystem::is_empty(m_temporary));
}

// What a release holds and which of it the command must download.
struct CountryAssetCase
{
    const char *name;
    std::vector<std::string> held; // by the release, in its order
    std::string taken;
};

class CountryAssetOrder : public UpdateFromRelease, public testing::WithParamInterface<CountryAssetCase>
{
};

// The country file comes from the registry-based release, its asset the first of the documented order
// that the release holds: the successor of geo-whois-asn-country first, the old name last.
TEST_P(CountryAssetOrder, TakesTheFirstNameTheReleaseHolds)
{
    // All assets unpack to the same data, so the target's content cannot tell which one was taken;
    // the download's request line below does. Names ending in .gz get gzipped bytes, to match what
    // they promise.
    std::vector<ReleaseAsset> assets;
    for (const std::string &name : GetParam().held)
        assets.push_back(Asset(name, name.ends_with(".gz") ? Gzipped(SecondData) : SecondData));
    m_server.PublishRelease("sapics/ip-location-db", Tag, ReleasePublished, assets);
    // The detail file's settings are not the country file's.
    const DeadLoopbackPort elsewhere;
    // Both variables name a source that cannot deliver, a port that refuses and a package on a
    // registry that refuses, so a run that took either of them would fail.
    const FinishedRun run = Update(UrlOf(m_registry), {"--country", "--api", m_server.Url()},
                                   {"QUELLORY_DATA_URL=" + UrlOf(elsewhere) + "/x", "QUELLORY_DATA_PACKAGE=x"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(FileBytes(m_target), SecondData);
    EXPECT_EQ(m_server.RequestLines(),
              (std::vector<std::string>{"GET /repos/sapics/ip-location-db/releases/latest HTTP/1.1",
                                        "GET /download/" + Tag + "/" + GetParam().taken + " HTTP/1.1",
                                        "GET /repos/sapics/ip-location-db/license HTTP/1.1"}));
}

// In the first row asn-country-ipv4.mmdb is listed first and is the tail of the wanted name, yet
// must be passed over: names count as a whole. In the second row the release lists the old name
// first and the wanted one last, so the command's order decides, not the release's. The last two
// rows show that a gzipped asset counts like a plain one.
INSTANTIATE_TEST_SUITE_P(
    Country, CountryAssetOrder,
    testing::Values(CountryAssetCase{"TheOldNameAlone",
                                     {"asn-country-ipv4.mmdb", "geo-whois-asn-country-ipv4.mmdb"},
                                     "geo-whois-asn-country-ipv4.mmdb"},
                    CountryAssetCase{
                        "TheSuccessorBeforeTheOldName",
                        {"geo-whois-asn-country-ipv4.mmdb", "geo-asn-country.mmdb", "geo-asn-country-ipv4.mmdb"},
                        "geo-asn-country-ipv4.mmdb"},
                    CountryAssetCase{"BothFamiliesBeforeTheOldName",
                                     {"geo-whois-asn-country-ipv4.mmdb", "geo-asn-country.mmdb.gz"},
                                     "geo-asn-country.mmdb.gz"},
                    CountryAssetCase{"Gzipped", {"geo-asn-country-ipv4.mmdb.gz"}, "geo-asn-country-ipv4.mmdb.gz"}),
    CaseName<CountryAssetCase>);

TEST_F(UpdateFromRelease, ACountryReleaseOfNoKnownNameNamesWhatItHolds)
{
    // Both names resemble the known ones, but neither is one of them, so there is nothing to
    // download and the run must stop at the metadata.
    m_server.PublishRelease("sapics/ip-location-db", Tag, ReleasePublished,
                            {Asset("asn-country-ipv4.mmdb", SecondData), Asset("dbip-city-ipv4.mmdb", SecondData)});
    const FinishedRun run = Update(UrlOf(m_registry), {"--country", "--api", m_server.Url()});
    ExpectNothingChanged(run, "metadata");
    // The message gives the known names in their order of preference, each plain and then gzipped,
    // and after them the release's own assets, so that an operator can see a renamed file at once.
    EXPECT_NE(run.errors.find("sapics/ip-location-db " + Tag +
                              " has no asset named geo-asn-country-ipv4.mmdb or geo-asn-country-ipv4.mmdb.gz or "
                              "geo-asn-country.mmdb or geo-asn-country.mmdb.gz or geo-whois-asn-country-ipv4.mmdb or "
                              "geo-whois-asn-country-ipv4.mmdb.gz; it has asn-country-ipv4.mmdb, dbip-city-ipv4.mmdb"),
              std::string::npos)
        << run.errors;
}

// The places a licence can be found in, each filled or left out by a row, and the identifier that
// must come out of them.
struct LicenceCase
{
    const char *name;
    std::vector<ReleaseAsset> (*extraAssets)();
    const char *notes;
    const char *repositoryLicence; // what GitHub tells; none when empty
    std::vector<std::string> options;
    const char *recorded;
};

class ReleaseLicence : public UpdateFromRelease, public testing::WithParamInterface<LicenceCase>
{
};

// Checked for each release, since a publisher may change it: the licence file among its assets, the
// one licence its notes name, the repository's; the operator's word over them all.
TEST_P(ReleaseLicence, IsRecordedBesideTheFileAndInTheLine)
{
    std::vector<ReleaseAsset> assets = GetParam().extraAssets();
    // The data asset is added to every row, after the row's own, so the update itself succeeds and
    // only the licence differs.
    assets.push_back(Asset(AssetName, Gzipped(SecondData)));
    m_server.PublishRelease(Repository, Tag, ReleasePublished, assets, GetParam().notes);
    // Tests the first character, so an empty text publishes no licence and the pointer must not be
    // null.
    if (*GetParam().repositoryLicence)
        m_server.PublishRepositoryLicence(Repository, GetParam().repositoryLicence);
    std::vector<std::string> options{"--release", Repository, "--asset", AssetName};
    // The row's options follow the source, as with --licence, which belongs to the operator.
    options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
    const FinishedRun run = UpdateFromStandIn(options);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    // The words on both sides pin the whole value: a line with "CC-BY-4.0" does not satisfy a row
    // that expects "CC-BY-SA-4.0", nor the other way round.
    EXPECT_NE(run.output.find(", licence " + std::string(GetParam().recorded) + "; sent SIGHUP"), std::string::npos)
        << run.output;
    EXPECT_EQ(FileBytes(m_target.string() + ".licence"), GetParam().recorded + std::string("\n"));
}

// For the rows whose release holds nothing but the data, and so no licence file.
std::vector<ReleaseAsset> NoAssets() { return {}; }

// Most rows also fill a place that must lose. In the first, the notes and the repository both say
// CC0, yet the licence file's PDDL-1.0 is recorded; in the second, the notes' CC-BY-4.0 beats the
// repository's CC0-1.0. NOASSERTION is what GitHub gives for a licence it cannot identify, so it
// is recorded as unknown.
INSTANTIATE_TEST_SUITE_P(
    Release, ReleaseLicence,
    testing::Values(
        LicenceCase{"LicenceFileOfTheRelease",
                    [] { return std::vector{Asset("LICENSE", "ODC Public Domain Dedication and License (PDDL)\n")}; },
                    "Licensed CC0 before",
                    "CC0-1.0",
                    {},
                    "PDDL-1.0"},
        LicenceCase{"NotesNamingOne", NoAssets, "Data under CC BY 4.0 from now on.", "CC0-1.0", {}, "CC-BY-4.0"},
        // Notes that name two, as a change from one to the other, leave it to the repository.
        LicenceCase{"NotesNamingTwo", NoAssets, "Changed from CC0 to PDDL.", "CC0-1.0", {}, "CC0-1.0"},
        LicenceCase{"RepositorysAlone", NoAssets, "", "Apache-2.0", {}, "Apache-2.0"},
        LicenceCase{"NoneToBeHad", NoAssets, "", "NOASSERTION", {}, "unknown"},
        LicenceCase{
            "OperatorsWord", NoAssets, "Data under CC BY 4.0.", "", {"--licence", "CC-BY-SA-4.0"}, "CC-BY-SA-4.0"}),
    CaseName<LicenceCase>);

const std::string XdbRepository = "lionsoul2014/ip2region";

// An xdb file that places every IPv6 address in one country.
std::string Ipv6Xdb(const std::string &country)
{
    XdbFile file;
    file.ipv6 = true;
    // A single range from the lowest to the highest address covers all of IPv6. The country is the
    // first of five fields parted by bars.
    file.ranges = {{"::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", country + "|0|0|0|0"}};
    return XdbBytes(file);
}

TEST_F(UpdateFromRelease, IpsXdbFileComesFromItsRepositoryCheckedByItsHashOnce)
{
    const std::string data = Ipv6Xdb("Japan");
    m_server.PublishRepositoryFile(XdbRepository, "data/ip2region_v6.xdb", data);
    m_server.PublishRepositoryLicence(XdbRepository, "Apache-2.0");
    const FinishedRun run = UpdateFromStandIn({"--xdb", "v6"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    // A file in a repository has no release tag, so the first 12 digits of its Git blob hash tell
    // which version is held.
    EXPECT_EQ(run.output, m_target.string() + " now holds data/ip2region_v6.xdb of " + XdbRepository + " at " +
                              GitBlobHash(data).substr(0, 12) + ", licence Apache-2.0; sent SIGHUP to process " +
                              std::to_string(getpid()) + "\n");
    // Compared inside EXPECT_TRUE, so a failure does not print the binary content of both files.
    EXPECT_TRUE(FileBytes(m_target) == data);
    EXPECT_EQ(m_server.RequestLines(),
              (std::vector<std::string>{"GET /repos/" + XdbRepository + "/contents/data/ip2region_v6.xdb HTTP/1.1",
                                        "GET /raw/data/ip2region_v6.xdb HTTP/1.1",
                                        "GET /repos/" + XdbRepository + "/license HTTP/1.1"}));

    // The repository's description still gives the same hash, so nothing is downloaded: one
    // request on top of the first run's three.
    const FinishedRun again = UpdateFromStandIn({"--xdb", "v6"});
    EXPECT_EQ(again.exitStatus, 0) << again.errors;
    EXPECT_EQ(again.output, m_target.string() + " holds data/ip2region_v6.xdb of " + XdbRepository + " at " +
                                GitBlobHash(data).substr(0, 12) + " already; nothing to do\n");
    EXPECT_EQ(m_server.RequestLines().size(), 4U);
}

TEST_F(UpdateFromRelease, TheIpv6FileIsIpsV6XdbByDefault)
{
    // Only the v6 file is published. A run that followed QUELLORY_DATA_XDB=v4 would ask for the v4
    // file and find none.
    m_server.PublishRepositoryFile(XdbRepository, "data/ip2region_v6.xdb", Ipv6Xdb("Japan"));
    // The detail file's settings are not the IPv6 file's.
    const FinishedRun run = Update(UrlOf(m_registry), {"--ipv6", "--api", m_server.Url()}, {"QUELLORY_DATA_XDB=v4"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_TRUE(FileBytes(m_target) == Ipv6Xdb("Japan"));
}

TEST_F(UpdateFromRelease, AnXdbFileOfAnotherHashChangesNothing)
{
    m_server.PublishRepositoryFile(XdbRepository, "data/ip2region_v4.xdb", Ipv6Xdb("Japan"), GitBlobHash("other"));
    const FinishedRun run = UpdateFromStandIn({"--xdb", "v4"});
    ExpectNothingChanged(run, "integrity");
    EXPECT_NE(run.errors.find("is not the file the repository names"), std::string::npos) << run.errors;
}

// The assets of a release that must be refused, the step that refuses it and a part of the
// message. The assets come from a function, so each test builds its own.
struct ReleaseFailure
{
    const char *name;
    std::vector<ReleaseAsset> (*assets)();
    const char *step;
    const char *saying; // a part of the line that says why
};

// The table stores the pointer from AssetName.c_str(), so AssetName has to be defined above it in
// this file, to be initialised first, and must not change afterwards.
const ReleaseFailure ReleaseFailures[] = {
    {"NoAssetOfThatName",
     [] {
         return std::vector{Asset("a.mmdb", SecondData), Asset("b.mmdb", SecondData)};
     },
     "metadata", "has no asset named location-data.mmdb.gz; it has a.mmdb, b.mmdb"},
    {"DigestOfOtherBytes",
     [] {
         // The asset is sound and its digest well formed, but computed from other bytes.
         return std::vector{ReleaseAsset{AssetName, Gzipped(SecondData), "sha256:" + Sha256Hex("other")}};
     },
     "integrity", "is not the one the release names"},
    {"NoDigest",
     [] {
         return std::vector{ReleaseAsset{AssetName, Gzipped(SecondData)}};
     },
     "integrity", "gives no digest"},
    {"DigestNotSha256",
     [] {
         return std::vector{ReleaseAsset{AssetName, Gzipped(SecondData), "sha1:0123456789abcdef0123"}};
     },
     "integrity", "is not sha256"},
    {"BrokenGzip",
     [] {
         std::string gzipped = Gzipped(SecondData);
         // A gzip file ends with four bytes of CRC and four of length, so the CRC lies from size -
         // 8 to size - 5, and size - 6 is its third byte. Asset() hashes the bytes after this
         // change, so the digest matches and the failure comes from unpacking.
         gzipped[gzipped.size() - 6] ^= 1; // within the CRC
         return std::vector{Asset(AssetName, gzipped)};
     },
     "extract", AssetName.c_str()},
    {"FileThatDoesNotLoad", [] { return std::vector{Asset(AssetName, Gzipped("not a location database"))}; }, "check",
     ""},
};

class UpdateFromReleaseFailure : public UpdateFromRelease, public testing::WithParamInterface<ReleaseFailure>
{
};

TEST_P(UpdateFromReleaseFailure, ChangesNothingAndNamesTheStep)
{
    m_server.PublishRelease(Repository, Tag, ReleasePublished, GetParam().assets());
    const FinishedRun run = UpdateFromStandIn();
    ExpectNothingChanged(run, GetParam().step);
    // The step alone would not tell the three digest failures apart, as all of them are
    // "integrity".
    EXPECT_NE(run.errors.find(GetParam().saying), std::string::npos) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Release, UpdateFromReleaseFailure, testing::ValuesIn(ReleaseFailures),
                         CaseName<ReleaseFailure>);

TEST_F(UpdateFromRelease, NoReleaseChangesNothing) { ExpectNothingChanged(UpdateFromStandIn(), "metadata"); }

// Runs the command on a URL that holds the month. The month is read once, when the fixture is
// made, and both the published files and the expected requests are built from it.
class UpdateFromUrl : public UpdateFromRelease
{
protected:
    // The monthly file's URL, with the month where the pattern has it.
    std::string MonthlyUrl(const std::string &month) const
    {
        return m_server.Url() + "/free/location-" + month + ".mmdb.gz";
    }
    // The path within MonthlyUrl(). The two have to stay alike, since a file is published and its
    // request line expected under this path while the command is given the URL.
    std::string MonthlyPath(const std::string &month) const { return "/free/location-" + month + ".mmdb.gz"; }

    // Runs the command on the dated URL; skips when the month changed meanwhile.
    FinishedRun UpdateMonthly()
    {
        // The pattern reaches the command as it is written; filling in the month is the command's
        // work.
        const FinishedRun run = UpdateFromStandIn({"--url", MonthlyUrl("%Y-%m")});
        // If the month has turned since the fixture was made, the command may have asked for files
        // the test did not publish. The flag is never cleared, so one such run is enough to mark
        // the test.
        if (m_thisMonth != Month(0))
            m_monthChanged = true;
        return run;
    }

    const std::string m_thisMonth = Month(0);
    const std::string m_lastMonth = Month(1);
    bool m_monthChanged = false;
};

TEST_F(UpdateFromUrl, TakesThisMonthsFileWithItsTimeAndDoesNotFetchItAgain)
{
    // Last month's file is there too, with other data, so taking it instead would show in the
    // target's content.
    m_server.Publish(MonthlyPath(m_lastMonth), {Gzipped(OneCountryFile("Last month"))});
    // The second value is the file's time in HTTP's form. The same instant must appear in the
    // output in ISO form and as the target's time stamp.
    m_server.Publish(MonthlyPath(m_thisMonth), {Gzipped(SecondData), "Fri, 01 Mar 2024 12:34:56 GMT"});

    const FinishedRun run = UpdateMonthly();
    // Comes before the checks on the run, which could fail just because the month turned.
    if (m_monthChanged)
        GTEST_SKIP() << "the month changed during the test";
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.output, m_target.string() + " now holds " + MonthlyUrl(m_thisMonth) +
                              ", published 2024-03-01T12:34:56Z, licence unknown; sent SIGHUP to process " +
                              std::to_string(getpid()) + "\n");
    EXPECT_TRUE(m_hangUps.Caught());
    EXPECT_EQ(FileBytes(m_target), SecondData);
    EXPECT_EQ(ModifiedAt(m_target), std::chrono::sys_days{std::chrono::March / 1 / 2024} + 12h + 34min + 56s);
    // One request in all: with this month's file found, last month's is not asked for, and a plain
    // URL has no description to fetch first.
    EXPECT_EQ(m_server.RequestLines(), (std::vector<std::string>{"GET " + MonthlyPath(m_thisMonth) + " HTTP/1.1"}));

    // A month's file, once published, stays as it is.
    const FinishedRun again = UpdateMonthly();
    EXPECT_EQ(again.exitStatus, 0) << again.errors;
    EXPECT_EQ(again.output, m_target.string() + " holds " + MonthlyUrl(m_thisMonth) + " already; nothing to do\n");
    // Still the one request of the first run. The URL with its month filled in is enough to know
    // the file, so the second run asks the server nothing.
    EXPECT_EQ(m_server.RequestLines().size(), 1U);
    EXPECT_FALSE(m_hangUps.Caught());
}

TEST_F(UpdateFromUrl, TakesLastMonthsFileWhileThisMonthsIsNotOut)
{
    // This month's path is left unpublished, so the first request finds nothing.
    m_server.Publish(MonthlyPath(m_lastMonth), {Gzipped(SecondData)});

    const FinishedRun run = UpdateMonthly();
    if (m_monthChanged)
        GTEST_SKIP() << "the month changed during the test";
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(FileBytes(m_target), SecondData);
    // The order matters: this month's file is tried first, and last month's only after it was not
    // found.
    EXPECT_EQ(m_server.RequestLines(), (std::vector<std::string>{"GET " + MonthlyPath(m_thisMonth) + " HTTP/1.1",
                                                                 "GET " + MonthlyPath(m_lastMonth) + " HTTP/1.1"}));
}

TEST_F(UpdateFromUrl, NeitherMonthsFileChangesNothing)
{
    // The server does hold a file of the same pattern, but for a month far back, which shows that
    // the command looks no further than last month.
    m_server.Publish(MonthlyPath("2001-01"), {Gzipped(SecondData)});
    const FinishedRun run = UpdateMonthly();
    if (m_monthChanged)
        GTEST_SKIP() << "the month changed during the test";
    ExpectNothingChanged(run, "download");
}

TEST_F(UpdateFromUrl, APlainUrlIsFetchedEachTimeAndTheSameBytesChangeNothing)
{
    // Published without a time, and its URL holds no month.
    m_server.Publish("/location.mmdb", {SecondData});
    const std::vector<std::string> options{"--url", m_server.Url() + "/location.mmdb"};
    ASSERT_EQ(UpdateFromStandIn(options).exitStatus, 0);
    // Takes the first run's signal, so that the last check for one sees only what the second run
    // sent.
    ASSERT_TRUE(m_hangUps.Caught());
    const std::map<std::string, std::string> updated = FilesIn(m_data);

    const FinishedRun again = UpdateFromStandIn(options);
    EXPECT_EQ(again.exitStatus, 0) << again.errors;
    EXPECT_EQ(again.output, m_target.string() + " holds " + m_server.Url() + "/location.mmdb already; nothing to do\n");
    EXPECT_EQ(FilesIn(m_data), updated);
    EXPECT_FALSE(m_hangUps.Caught());
    // One download for each run: the URL does not tell whether its content has changed, so the
    // second run has to fetch the file again before it can say there is nothing to do.
    EXPECT_EQ(m_server.RequestLines().size(), 2U);
}

struct SettingsFailure
{
    const char *name;
    std::vector<std::string> options;
};

// Each row has to be refused from its options alone. One value has the wrong scheme, one lacks the
// owner's part of a repository, and in "a/b/../../c/d" the two dots undo a/b, so that the path
// would end at c/d. The licence with a space is refused because one word is expected.
const SettingsFailure SettingsFailures[] = {
    {"TwoSources", {"--url", "http://127.0.0.1:9/x", "--release", "a/b", "--asset", "x"}},
    {"UrlNotHttp", {"--url", "ftp://127.0.0.1/x"}},
    {"NotARepository", {"--release", "one-name", "--asset", "x"}},
    {"ReleaseWithoutAsset", {"--release", "a/b"}},
    {"XdbOfNoFamily", {"--xdb", "v5"}},
    {"RepositoryFileOutsideTheRepository", {"--repo-file", "a/b/../../c/d"}},
    {"LicenceOfTwoWords", {"--url", "http://127.0.0.1:9/x", "--licence", "CC BY"}},
};

class UpdateSettingsFailure : public UpdateFromRelease, public testing::WithParamInterface<SettingsFailure>
{
};

TEST_P(UpdateSettingsFailure, ChangesNothingAndAsksNothing)
{
    // The row's options replace the default release and asset, so the fault is the row's own.
    ExpectNothingChanged(UpdateFromStandIn(GetParam().options), "settings");
    // An empty list shows that the settings were judged before the first request to this server.
    EXPECT_TRUE(m_server.RequestLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Sources, UpdateSettingsFailure, testing::ValuesIn(SettingsFailures),
                         CaseName<SettingsFailure>);

} // namespace
