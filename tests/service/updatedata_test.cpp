// quellory-update-data against a stand-in of the npm registry on 127.0.0.1, with the built service
// checking the file and a running one reading it.
#include "casetable.h"
#include "onecountrydata.h"
#include "serviceprocess.h"
#include "updatedatafixture.h"

#include <gtest/gtest.h>

namespace {

// Case rows print by their names.
using ::PrintTo;

TEST_F(UpdateData, SwapsInTheNewVersionWithItsPublicationTimeAndTheServiceReadsIt)
{
    // A scoped name holds a slash, which the metadata request has to write as %2f while the
    // tarball's path keeps it plain; the request lines expected below show both.
    PublishedPackage scoped = NewVersion();
    scoped.name = "@quellory-test/location-data";
    const RegistryStandIn registry(scoped);
    ServiceProcess service({"--data", m_target.string()});
    // Takes the line about the start, so that the next one read is the reload's.
    ASSERT_TRUE(service.NextLogLine().starts_with("info started "));

    // Update() already passes --reload-pid with the test's own pid. This one comes after it, and
    // the output expected below names the service's process.
    const FinishedRun run = Update(registry.Url(), {"--package", scoped.name, "--file", "data/ip2region.db",
                                                    "--reload-pid", std::to_string(service.Pid())});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, m_target.string() + " now holds @quellory-test/location-data 2.0.0, published " +
                              NewPublished + ", licence Apache-2.0; sent SIGHUP to process " +
                              std::to_string(service.Pid()) + "\n");
    // The licence the package declares, beside the file, where the service reads it.
    EXPECT_EQ(FileBytes(m_target.string() + ".licence"), "Apache-2.0\n");
    EXPECT_EQ(FileBytes(m_target), OneCountryFile("Second"));
    EXPECT_EQ(ModifiedAt(m_target), NewPublishedTime);
    // The service runs as a user of its own.
    EXPECT_TRUE(OthersMayRead(m_data));
    EXPECT_TRUE(OthersMayRead(m_target));
    EXPECT_EQ(service.NextLogLine(), "info reloaded data=" + m_target.string() +
                                         " data_format=ip2region data_ranges=1" + DataFileFields(m_target));
    EXPECT_EQ(registry.RequestLines(),
              (std::vector<std::string>{"GET /@quellory-test%2flocation-data HTTP/1.1",
                                        "GET /@quellory-test/location-data/-/location-data-2.0.0.tgz HTTP/1.1"}));
    // As many files as the first installation left: neither a partial download nor a copy of the
    // old file stays beside the target.
    EXPECT_EQ(FilesIn(m_data).size(), m_installed.size());
    EXPECT_TRUE(std::filesystem::is_empty(m_temporary));
}

TEST_F(UpdateData, TheVersionInPlaceAgainDoesNothing)
{
    const PublishedPackage again = NewVersion();
    const RegistryStandIn registry(again);
    ASSERT_EQ(Update(registry.Url()).exitStatus, 0);
    // Takes the first update's SIGHUP. Left pending, it would make the check after the second run
    // fail.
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

// A package broken in one way, and the step whose name the error line must carry. The package
// comes from a function, so it is built when the test runs: NewPublished is defined in another
// source file and may not be initialised yet while this table is.
struct FailureCase
{
    const char *name;
    PublishedPackage (*package)();
    const char *step;
};

// The rows follow the order of an update: metadata, download, integrity, extract, check. The
// reload step has a test of its own below, as it takes an option and a sound package.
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
         // The tarball is served whole and unpacks; only the hash in the metadata disagrees with
         // it.
         PublishedPackage package = NewVersion();
         package.integrity = Sha512Integrity("other bytes");
         return package;
     },
     "integrity"},
    {"IntegrityNotSha512",
     [] {
         // Here the algorithm is what must be refused, whatever the digest says.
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
    // The URL is plain ASCII, so copying it unit by unit into a narrow string loses nothing.
    const std::u16string url = registry.BaseUrl();
    ExpectNothingChanged(Update({url.begin(), url.end()}), "metadata");
}

TEST_F(UpdateData, AFailedReloadPutsTheOldFileBack)
{
    const RegistryStandIn registry(NewVersion());
    // The package itself is sound, so the run gets as far as the signal. GonePid is 4194305, one
    // above 2^22 = 4194304, so no process can have it, and the bytes, the licence file and the
    // time stamp must all be back afterwards.
    ExpectNothingChanged(Update(registry.Url(), {"--reload-pid", std::string(GonePid)}), "reload");
}

} // namespace
