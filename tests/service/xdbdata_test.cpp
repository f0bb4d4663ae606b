// The service on ip2region's xdb data: a file for each address family served at once, what --check-data
// and the log say of each file, and the warning of data older than --data-max-age.
#include "databasefile.h"
#include "httpbytes.h"
#include "log.h"
#include "rawhttpclient.h"
#include "serviceprocess.h"
#include "xdbfile.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace std::chrono;

XdbFile Ipv4Data(std::uint32_t createdAt = 1767225600)
{
    XdbFile file;
    file.createdAt = createdAt;
    file.ranges = {{"0.0.0.0", "255.255.255.255", "Australia|Queensland|Brisbane|0|AU"}};
    return file;
}

XdbFile Ipv6Data()
{
    XdbFile file;
    file.ipv6 = true;
    file.ranges = {{"::", "23ff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "Reserved|Reserved|Reserved|0|0"},
                   {"2400::", "2400:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "中国|福建省|福州市|中国电信|CN"}};
    return file;
}

std::string Located(const ServiceProcess &service, const std::string &address)
{
    RawHttpClient client(service.Port());
    client.Send(Get("/service/getIpInfo.php?ip=" + address));
    return client.Receive().body;
}

// Whole days since the time, as the service counts a file's age.
std::int64_t DaysSince(std::uint32_t time)
{
    return floor<days>(system_clock::now() - system_clock::time_point(seconds(time))).count();
}

TEST(XdbData, AFileForEachFamilyIsServedAtOnce)
{
    ScratchFolder folder;
    const auto ipv4 = folder.Write("ip2region_v4.xdb", XdbBytes(Ipv4Data()));
    const auto ipv6 = folder.Write("ip2region_v6.xdb", XdbBytes(Ipv6Data()));
    ServiceProcess service({"--data", ipv4.string(), "--ipv6-data", ipv6.string()});
    const std::string started = service.NextLogLine();
    EXPECT_NE(started.find(" data=" + ipv4.string() +
                           " data_format=xdb data_ranges=1 data_built=2026-01-01T00:00:00.000Z"
                           " data_built_from=metadata data_addresses=ipv4 "),
              std::string::npos)
        << started;
    EXPECT_NE(started.find(" ipv6_data=" + ipv6.string() +
                           " ipv6_data_format=xdb ipv6_data_ranges=2 ipv6_data_built=2026-01-01T00:00:00.000Z"
                           " ipv6_data_built_from=metadata ipv6_data_addresses=ipv6 ipv6_data_age_days=" +
                           std::to_string(DaysSince(1767225600)) + " ipv6_data_licence=unknown"),
              std::string::npos)
        << started;

    // Each family from its own file, with the names that answers give.
    const std::string australia = Located(service, "1.2.3.4");
    EXPECT_NE(australia.find(R"("country":"澳大利亚","country_id":"AU")"), std::string::npos) << australia;
    EXPECT_NE(australia.find(R"("city":"Brisbane")"), std::string::npos) << australia;
    const std::string fuzhou = Located(service, "2400::1");
    EXPECT_NE(fuzhou.find(R"("country":"中国","country_id":"CN","area":"华东")"), std::string::npos) << fuzhou;
    EXPECT_NE(fuzhou.find(R"("region":"福建省")"), std::string::npos) << fuzhou;
    EXPECT_NE(fuzhou.find(R"("isp":"电信")"), std::string::npos) << fuzhou;
    EXPECT_NE(fuzhou.find(R"("ip":"2400::1")"), std::string::npos) << fuzhou;

    // A hang-up reads both again.
    XdbFile moved = Ipv6Data();
    moved.ranges[1].region = "Japan|Tokyo|0|0|JP";
    folder.Write("ip2region_v6.xdb", XdbBytes(moved));
    service.Signal(SIGHUP);
    const std::string reloaded = service.NextLogLine();
    EXPECT_TRUE(reloaded.starts_with("info reloaded data=")) << reloaded;
    EXPECT_NE(reloaded.find(" ipv6_data=" + ipv6.string()), std::string::npos) << reloaded;
    EXPECT_NE(Located(service, "2400::1").find(R"("country":"日本")"), std::string::npos);
    EXPECT_EQ(service.Stop(), 0);
}

TEST(XdbData, AnIpv6FileOfNoIpv6AddressesStopsTheStart)
{
    ScratchFolder folder;
    const auto ipv4 = folder.Write("ip2region_v4.xdb", XdbBytes(Ipv4Data()));
    const FinishedRun run =
        RunServiceProgram({"--listen", "127.0.0.1:0", "--data", ipv4.string(), "--ipv6-data", ipv4.string()});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(WithoutTimeStamp(run.errors), "error cannot load the data reason=\"" + ipv4.string() +
                                                ": holds no IPv6 addresses, for which it is named\"\n");
}

TEST(XdbData, CheckDataSaysWhatTheFileIsAndHowOld)
{
    ScratchFolder folder;
    const auto ipv6 = folder.Write("ip2region_v6.xdb", XdbBytes(Ipv6Data()));
    const FinishedRun checked = RunServiceProgram({"--check-data", ipv6.string()});
    EXPECT_EQ(checked.exitStatus, 0) << checked.errors;
    EXPECT_EQ(WithoutTimeStamp(checked.output),
              "info the data can be used data=" + ipv6.string() +
                  " data_format=xdb data_ranges=2 data_built=2026-01-01T00:00:00.000Z data_built_from=metadata"
                  " data_addresses=ipv6 data_age_days=" +
                  std::to_string(DaysSince(1767225600)) + " data_licence=unknown\n");

    // A file whose vector index leads a reader from the end of its entries back to their start.
    std::string looping = XdbBytes(Ipv6Data());
    const std::size_t entry = XdbVectorOffset(0x2400);
    const std::string first = looping.substr(entry, 4);
    looping.replace(entry, 4, looping.substr(entry + 4, 4));
    looping.replace(entry + 4, 4, first);
    const auto broken = folder.Write("looping.xdb", looping);
    const FinishedRun refused = RunServiceProgram({"--check-data", broken.string()});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(WithoutTimeStamp(refused.errors),
              "error cannot load the data reason=\"" + broken.string() +
                  ": its vector index entry of 2400::/16 disagrees with the segment index\"\n");
}

TEST(XdbData, TheLogWarnsOfDataOlderThanItsLimit)
{
    ScratchFolder folder;
    const auto createdAt =
        std::uint32_t(duration_cast<seconds>((system_clock::now() - days(100)).time_since_epoch()).count());
    const auto old = folder.Write("old.xdb", XdbBytes(Ipv4Data(createdAt)));
    ServiceProcess service({"--data", old.string(), "--data-max-age", "30"});
    EXPECT_TRUE(service.NextLogLine().starts_with("info started "));
    EXPECT_EQ(service.NextLogLine(), "warning data older than its limit: update it, or name a newer file"
                                     " option=--data-max-age data=" +
                                         old.string() + " age_days=100 data-max-age=30");
    EXPECT_EQ(service.Stop(), 0);

    // Within its limit, or with none, no warning.
    for (const char *limit : {"100", "0"}) {
        ServiceProcess young({"--data", old.string(), "--data-max-age", limit});
        EXPECT_EQ(young.Stop(), 0);
        EXPECT_EQ(young.LogAfterExit().find("older than"), std::string::npos) << limit;
    }
}

} // namespace
