#include "databasefile.h"
#include "httpbytes.h"
#include "ipv4address.h"
#include "loaddriver.h"
#include "onecountrydata.h"
#include "rawhttpclient.h"
#include "serviceprocess.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr unsigned Clients = 4;
// Requests of each phase that must end before the next event; the run stops itself at the cap.
constexpr std::size_t PerPhase = 300;
constexpr std::size_t MaxRequests = 100'000;

// Lookups of addresses spread over the whole range.
std::string LookupRequest(std::size_t index)
{
    return Get("/service/getIpInfo.php?ip=" + service::FormatIpv4(std::uint32_t(index * 2654435761u)));
}

TEST(ReloadUnderLoad, LosesNoRequestAndABrokenFileKeepsTheDataWithOneLine)
{
    ScratchFolder folder;
    const auto file = folder.Write("data.db", OneCountryFile("First"));
    ServiceProcess service({"--data", file.string()});
    ASSERT_TRUE(service.NextLogLine().starts_with("info started "));

    LoadDriver load(service.Port(), Clients, LookupRequest, MaxRequests);
    load.WaitForOutcomes(PerPhase);
    folder.Write("data.db", OneCountryFile("Second"));
    service.Signal(SIGHUP);
    EXPECT_EQ(service.NextLogLine(),
              "info reloaded data=" + file.string() + " data_format=ip2region data_ranges=1" + DataFileFields(file));
    load.MarkEvent();
    load.WaitForOutcomes(PerPhase);
    folder.Write("data.db", "broken");
    service.Signal(SIGHUP);
    EXPECT_EQ(service.NextLogLine(),
              "error reload failed, the data in use stays reason=\"" + file.string() + ": " + NoKnownFormat + '"');
    load.MarkEvent();
    load.WaitForOutcomes(PerPhase);
    const std::vector<LoadOutcome> outcomes = load.Stop();

    std::size_t inLastPhase = 0;
    for (const LoadOutcome &outcome : outcomes) {
        ASSERT_TRUE(outcome.answered) << "phase " << outcome.phase;
        ASSERT_TRUE(outcome.head.starts_with("HTTP/1.1 200 OK\r\n")) << outcome.head;
        const std::string country = CountryNamed(outcome.body);
        // Sent before the new data was known to be in, either file may answer; after it, only the new one.
        if (outcome.phase == 0)
            ASSERT_TRUE(country == "First" || country == "Second") << outcome.body;
        else
            ASSERT_EQ(country, "Second") << "phase " << outcome.phase;
        inLastPhase += outcome.phase == 2;
    }
    EXPECT_GE(inLastPhase, PerPhase);

    // The broken file said one line: the next one is the next reload's.
    folder.Write("data.db", OneCountryFile("Third"));
    service.Signal(SIGHUP);
    EXPECT_EQ(service.NextLogLine(),
              "info reloaded data=" + file.string() + " data_format=ip2region data_ranges=1" + DataFileFields(file));
    RawHttpClient client(service.Port());
    client.Send(LookupRequest(0));
    EXPECT_EQ(CountryNamed(client.Receive().body), "Third");
}

} // namespace
