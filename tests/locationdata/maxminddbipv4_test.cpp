// The MaxMind DB source's IPv4 answers, from the table that loading builds, held against
// libmaxminddb's own lookups in the same file at every edge between networks.
#include "anyformat.h"
#include "casetable.h"
#include "databasefile.h"
#include "maxminddbfile.h"
#include "maxminddbreference.h"
#include "maxminddbsource.h"
#include "succeeded.h"

#include <gtest/gtest.h>

#include <random>

using namespace service;

namespace {

// Case rows print by their names.
using ::PrintTo;

// ip-location-db's flat layout, each place its own city, so that the city tells which record an
// answer came from.
MmdbValue Place(int number)
{
    return MmdbMap({{"city", MmdbString("City " + std::to_string(number))}, {"country_code", MmdbString("AU")}});
}

std::string Ipv4Network(std::uint32_t address, unsigned length)
{
    return FormatIpAddress(IpAddress::FromIpv4(address)) + "/" + std::to_string(length);
}

// Networks at the ends of the address space and of the index's 16-bit steps, neighbours of the same
// record and of others, one carved out of a broader one, many under one 16-bit step, and random ones.
std::vector<MmdbNetwork> Ipv4Networks()
{
    std::vector<MmdbNetwork> networks = {
        {"0.0.0.0/32", Place(0)},          {"0.0.0.2/31", Place(1)},      {"1.0.0.0/24", Place(2)},
        {"1.0.1.0/24", Place(2)},          {"1.0.2.0/24", Place(3)},      {"8.0.0.0/8", Place(4)},
        {"8.8.8.0/24", Place(5)},          {"10.0.255.255/32", Place(6)}, {"10.1.0.0/32", Place(7)},
        {"10.2.0.0/16", Place(8)},         {"16.0.0.0/4", Place(9)},      {"128.0.0.0/1", Place(10)},
        {"255.255.255.255/32", Place(11)},
    };
    for (std::uint32_t last = 0; last < 64; ++last)
        networks.push_back({Ipv4Network(0x1e000000 | last, 32), Place(12 + int(last % 3))});
    std::mt19937 random(20261217);
    for (int count = 0; count < 500; ++count) {
        const unsigned length = 8 + random() % 25;
        const auto address = std::uint32_t(random() & ~(std::uint64_t{0xffffffff} >> length));
        networks.push_back({Ipv4Network(address, length), Place(20 + int(random() % 20))});
    }
    return networks;
}

struct Ipv4Layout
{
    const char *name;
    MmdbFile (*make)();
};

MmdbFile Ipv4Tree()
{
    MmdbFile file;
    file.ipVersion = 4;
    file.recordSize = 24;
    file.networks = Ipv4Networks();
    return file;
}

MmdbFile Ipv6Tree()
{
    MmdbFile file;
    file.networks = Ipv4Networks();
    file.networks.push_back({"2001:db8::/32", Place(50)});
    return file;
}

// IPv4 held by a record above the 96 bits where an IPv6 tree keeps it, or where they end.
MmdbFile Ipv4InOneRecord(const char *network)
{
    MmdbFile file;
    file.recordSize = 32;
    file.networks = {{network, Place(51)}, {"2001:db8::/32", Place(52)}};
    return file;
}

class MaxMindDbIpv4 : public testing::TestWithParam<Ipv4Layout>
{
};

TEST_P(MaxMindDbIpv4, AnswersAsLibmaxminddbAtEveryEdgeBetweenNetworks)
{
    ScratchFolder folder;
    const auto path = folder.Write("ipv4.mmdb", MaxMindDbBytes(GetParam().make()).bytes);
    auto loaded = LoadLocationSourceAs(MaxMindDbFormat, path, DefaultMaxDataBytes);
    ASSERT_TRUE(Succeeded(loaded));
    const MmdbReference reference(path);
    const std::vector<std::string> disagreements =
        reference.Disagreements(**loaded, reference.Ipv4Edges(), {"city"}, &SourceRecord::city);
    EXPECT_TRUE(disagreements.empty()) << disagreements.size() << " disagree, first " << disagreements.front();
}

INSTANTIATE_TEST_SUITE_P(
    MaxMindDb, MaxMindDbIpv4,
    testing::Values(Ipv4Layout{"Ipv4Tree", Ipv4Tree}, Ipv4Layout{"Ipv6Tree", Ipv6Tree},
                    Ipv4Layout{"Ipv6TreeWithIpv4InARecordAbove", [] { return Ipv4InOneRecord("::/64"); }},
                    Ipv4Layout{"Ipv6TreeWithIpv4InARecordWhereItBegins", [] { return Ipv4InOneRecord("::/96"); }},
                    Ipv4Layout{"Ipv6TreeWithoutIpv4",
                               [] {
                                   MmdbFile file;
                                   file.networks = {{"2001:db8::/32", Place(53)}, {"2400:cb00::/32", Place(54)}};
                                   return file;
                               }}),
    CaseName<Ipv4Layout>);

// Nodes on the way to 0.0.0.0 whose right child is the left one too: every address ends at the last
// of them, which the last bit leaves by. A walk over every path would take 2^32 steps.
TEST(MaxMindDb, Ipv4PartThatNodesShareIsLookedUpAsLibmaxminddbDoes)
{
    MmdbFile file;
    file.ipVersion = 4;
    file.recordSize = 24;
    file.networks = {{"0.0.0.0/32", Place(0)}, {"0.0.0.1/32", Place(1)}};
    MmdbBytes written = MaxMindDbBytes(file);
    ASSERT_EQ(written.nodeCount, 32u);
    for (std::uint32_t node = 0; node + 1 < written.nodeCount; ++node)
        PutMmdbRecord(written.bytes, file.recordSize, node, 1, node + 1);
    ScratchFolder folder;
    const auto path = folder.Write("shared.mmdb", written.bytes);
    auto loaded = LoadLocationSourceAs(MaxMindDbFormat, path, DefaultMaxDataBytes);
    ASSERT_TRUE(Succeeded(loaded));
    const LocationSource &source = **loaded;
    EXPECT_EQ(source.Find(IpAddress::FromIpv4(0x01020304))->city, "City 0");
    EXPECT_EQ(source.Find(IpAddress::FromIpv4(0xffffffff))->city, "City 1");
    const std::vector<std::string> disagreements = MmdbReference(path).Disagreements(
        source, {0, 1, 2, 0x01020304, 0x01020305, 0x80000000, 0xfffffffe, 0xffffffff}, {"city"}, &SourceRecord::city);
    EXPECT_TRUE(disagreements.empty()) << disagreements.size() << " disagree, first " << disagreements.front();
}

// The registry country file that the service's answers are layered on, as the build put it in place.
TEST(MaxMindDb, CountryFileAnswersAsLibmaxminddbAtEveryEdgeBetweenNetworks)
{
    auto loaded = LoadLocationSourceAs(MaxMindDbFormat, QUELLORY_SERVICE_COUNTRY_DATA, DefaultMaxDataBytes);
    ASSERT_TRUE(Succeeded(loaded));
    const MmdbReference reference(QUELLORY_SERVICE_COUNTRY_DATA);
    const std::vector<std::uint32_t> edges = reference.Ipv4Edges();
    // Networks of every country, not a stand-in.
    EXPECT_GT(edges.size(), 100000u);
    const std::vector<std::string> disagreements =
        reference.Disagreements(**loaded, edges, {"country_code"}, &SourceRecord::countryCode);
    EXPECT_TRUE(disagreements.empty()) << disagreements.size() << " disagree, first " << disagreements.front();
}

} // namespace
