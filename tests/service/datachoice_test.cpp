/*
 * Checks which data files the service opens for given command line options, and that a default
 * country file left out is told in the start line. The table test makes a scratch folder for each
 * row, puts a default country file there or not, and compares the whole choice. The other test
 * does not choose: it sets the missing path in the options itself and reads the line that LogStart
 * writes to a string.
 */
#include "casetable.h"
#include "databasefile.h"
#include "datachoice.h"
#include "log.h"
#include "startlog.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace service;

namespace {

using ::PrintTo;

// The country file expected over the data file. Paths are known only once the scratch folder
// exists, so rows name the kind and the test turns it into a path.
enum class Layer { None, DefaultCountry, NamedCountry };

struct ChoiceCase
{
    const char *name;
    bool dataNamed;
    // As named on the command line; null for the default. A named file is not looked at: its load
    // refuses it when it is not there.
    const char *countryData;
    bool defaultCountryInstalled;
    Layer layer;
    // True only where neither file is named and the default country file is absent; naming the
    // data file drops the country layer, with nothing to tell.
    bool missingTold;
};

class ChosenDataFiles : public testing::TestWithParam<ChoiceCase>
{
};

TEST_P(ChosenDataFiles, FollowTheCommandLine)
{
    const ChoiceCase &row = GetParam();
    ScratchFolder folder;
    // The default lies in the scratch folder, so the result does not hang on what is installed on
    // the machine.
    const std::filesystem::path defaultCountry = folder.Path() / "installed-country.mmdb";
    if (row.defaultCountryInstalled)
        folder.Write(defaultCountry.filename(), "any bytes: the choice reads none");
    const std::string country = row.countryData == nullptr ? defaultCountry.string() : row.countryData;
    // This file is never written, yet it is expected back as the detail file in each row.
    const std::string data = (folder.Path() / "data.db").string();

    // The flag beside each path tells whether it was named; the default country path goes in with
    // false.
    const DataChoice chosen = ChooseDataFiles({data, row.dataNamed}, {country, row.countryData != nullptr});

    EXPECT_EQ(chosen.files.detail, data);
    EXPECT_FALSE(chosen.files.secondDetail);
    const std::optional<std::filesystem::path> layered =
        row.layer == Layer::DefaultCountry ? std::optional(defaultCountry)
        : row.layer == Layer::NamedCountry ? std::optional<std::filesystem::path>(row.countryData)
                                           : std::nullopt;
    EXPECT_EQ(chosen.files.country, layered);
    EXPECT_EQ(chosen.missingCountry, row.missingTold ? std::optional(defaultCountry) : std::nullopt);
}

// "none" counts as a named country file but gives no layer, even with the default installed.
INSTANTIATE_TEST_SUITE_P(
    Service, ChosenDataFiles,
    testing::Values(ChoiceCase{"TheDefaultsLayer", false, nullptr, true, Layer::DefaultCountry, false},
                    ChoiceCase{"ADefaultCountryFileNotInstalledIsLeftOutAndTold", false, nullptr, false, Layer::None,
                               true},
                    ChoiceCase{"NamedDataAnswersAlone", true, nullptr, true, Layer::None, false},
                    ChoiceCase{"NamedDataAnswersAloneWithNothingToTell", true, nullptr, false, Layer::None, false},
                    ChoiceCase{"ANamedCountryFileLayersNamedData", true, "/no/such/folder/country.mmdb", false,
                               Layer::NamedCountry, false},
                    ChoiceCase{"ANamedCountryFileLayersTheDefaultData", false, "/no/such/folder/country.mmdb", true,
                               Layer::NamedCountry, false},
                    ChoiceCase{"NoneForNone", false, "none", true, Layer::None, false}),
    CaseName<ChoiceCase>);

std::string StartLine(const ServiceOptions &options)
{
    std::ostringstream out;
    Log log(out, LogFormat::Text);
    LogStart(log, options, "127.0.0.1:8080", false, "127.0.0.1:8080", DataFacts{});
    return out.str();
}

TEST(DataChoice, TheDefaultCountryFileLeftOutIsToldInTheStartLine)
{
    ServiceOptions options;
    // With no missing file set, the key must be absent altogether, not present with an empty
    // value.
    EXPECT_EQ(StartLine(options).find("country_data_missing"), std::string::npos) << StartLine(options);
    options.missingCountryData = "/usr/share/quellory-service/country.mmdb";
    const std::string line = StartLine(options);
    // Matching the end with its line feed also pins the field as the last one on the line.
    EXPECT_TRUE(line.ends_with(" country_data_missing=/usr/share/quellory-service/country.mmdb\n")) << line;
}

} // namespace
