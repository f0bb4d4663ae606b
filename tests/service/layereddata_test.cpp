// The service answering from the shipped ip2region data layered on a registry's country file.
#include "databasefile.h"
#include "httpbytes.h"
#include "maxminddbfile.h"
#include "onecountrydata.h"
#include "rawhttpclient.h"
#include "serviceprocess.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A registry's country file, as ip-location-db writes it: a code for each network, nothing else.
std::string CountryFile(const std::vector<std::pair<std::string, std::string>> &networks)
{
    MmdbFile file;
    file.ipVersion = 4;
    file.recordSize = 24;
    for (const auto &[prefix, code] : networks)
        file.networks.push_back({prefix, MmdbMap({{"country_code", MmdbString(code)}})});
    return MaxMindDbBytes(file).bytes;
}

std::string Located(const ServiceProcess &service, const std::string &address)
{
    RawHttpClient client(service.Port());
    client.Send(Get("/service/getIpInfo.php?ip=" + address));
    return client.Receive().body;
}

std::string CountryAlone(std::string_view country, std::string_view code, std::string_view address)
{
    return R"({"code":0,"data":{"country":")" + std::string(country) + R"(","country_id":")" + std::string(code) +
           R"(","area":"","area_id":"-1","region":"","region_id":"-1","city":"","city_id":"-1","county":"",)"
           R"("county_id":"-1","isp":"","isp_id":"-1","ip":")" +
           std::string(address) + R"("}})";
}

TEST(LayeredData, TheRegistrysCountryHoldsAndTheDetailsOnlyWhereTheyAgree)
{
    ScratchFolder folder;
    // 202.96.128.0/24 is Guangzhou's in ip2region too; 1.0.0.0/24 is Australia's there.
    const auto country = folder.Write("country.mmdb", CountryFile({{"202.96.128.0/24", "CN"}, {"1.0.0.0/24", "JP"}}));
    ServiceProcess alone;
    ServiceProcess layered({"--country-data", country.string()});
    const std::string started = layered.NextLogLine();
    EXPECT_NE(started.find(" country_data=" + country.string() + " country_data_format=mmdb country_data_ranges=2 "),
              std::string::npos)
        << started;

    // Agreed: the detail file's province, city and operator stay.
    EXPECT_EQ(Located(layered, "202.96.128.86"), Located(alone, "202.96.128.86"));
    EXPECT_NE(Located(layered, "202.96.128.86").find("广州市"), std::string::npos);
    // Not in the country file: the detail file alone, as without one.
    EXPECT_EQ(Located(layered, "8.8.8.8"), Located(alone, "8.8.8.8"));
    // Moved: the registry's country, and nothing the detail file says of another country's block.
    EXPECT_NE(Located(alone, "1.0.0.1").find("澳大利亚"), std::string::npos);
    EXPECT_EQ(Located(layered, "1.0.0.1"), CountryAlone("日本", "JP", "1.0.0.1"));

    RawHttpClient probe(layered.Port());
    probe.Send(Get("/healthz"));
    EXPECT_NE(probe.Receive().body.find(" country_data_format=mmdb country_data_ranges=2 "), std::string::npos);

    // A hang-up reads both files again.
    folder.Write("country.mmdb", CountryFile({{"1.0.0.0/24", "KR"}}));
    layered.Signal(SIGHUP);
    const std::string reloaded = layered.NextLogLine();
    EXPECT_TRUE(reloaded.starts_with("info reloaded data=")) << reloaded;
    EXPECT_NE(reloaded.find(" country_data_ranges=1 "), std::string::npos) << reloaded;
    EXPECT_EQ(Located(layered, "1.0.0.1"), CountryAlone("韩国", "KR", "1.0.0.1"));
    EXPECT_EQ(Located(layered, "202.96.128.86"), Located(alone, "202.96.128.86"));
    EXPECT_EQ(layered.Stop(), 0);
    EXPECT_EQ(alone.Stop(), 0);
}

// A second detail file names what the first cannot, where it agrees with the registry.
TEST(LayeredData, ASecondDetailFileNamesWhereTheFirstDisagrees)
{
    ScratchFolder folder;
    const auto country = folder.Write("country.mmdb", CountryFile({{"1.0.0.0/24", "JP"}}));
    MmdbFile city;
    city.ipVersion = 4;
    city.recordSize = 24;
    city.networks = {{"1.0.0.0/24", MmdbMap({{"country_code", MmdbString("JP")},
                                             {"state1", MmdbString("Tokyo")},
                                             {"city", MmdbString("Chiyoda")}})}};
    const auto second = folder.Write("city.mmdb", MaxMindDbBytes(city).bytes);
    ServiceProcess layered({"--country-data", country.string(), "--second-data", second.string()});
    const std::string answer = Located(layered, "1.0.0.1");
    EXPECT_NE(answer.find(R"("country":"日本","country_id":"JP")"), std::string::npos) << answer;
    EXPECT_NE(answer.find(R"("city":"Chiyoda")"), std::string::npos) << answer;
    EXPECT_EQ(layered.Stop(), 0);
}

// The installed country file layers only the installed data: an operator's own file answers alone,
// whether that country file is installed or not, and stays alone after a reload.
TEST(LayeredData, AnOperatorsOwnDataFileAnswersAloneFromStartToReload)
{
    ScratchFolder folder;
    const auto own = folder.Write("own.db", OneCountryFile("Land"));
    ServiceProcess service({"--data", own.string()});
    const std::string started = service.NextLogLine();
    EXPECT_NE(started.find(" country-data-credit=none data=" + own.string() + " "), std::string::npos) << started;
    EXPECT_EQ(started.find(" country_data"), std::string::npos) << started;
    EXPECT_EQ(CountryNamed(Located(service, "1.0.0.1")), "Land");

    service.Signal(SIGHUP);
    const std::string reloaded = service.NextLogLine();
    EXPECT_TRUE(reloaded.starts_with("info reloaded data=" + own.string() + " ")) << reloaded;
    EXPECT_EQ(reloaded.find(" country_data"), std::string::npos) << reloaded;
    EXPECT_EQ(service.Stop(), 0);
}

TEST(LayeredData, ACountryFileThatCannotBeUsedStopsTheStartNamingIt)
{
    ScratchFolder folder;
    const auto broken = folder.Write("country.mmdb", "not a data file");
    const FinishedRun run = RunServiceProgram(
        {"--listen", "127.0.0.1:0", "--data", QUELLORY_SERVICE_DATA, "--country-data", broken.string()});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.errors.find("error cannot load the data reason=\"" + broken.string() + ": "), std::string::npos)
        << run.errors;
    EXPECT_EQ(run.output, "");
}

} // namespace
