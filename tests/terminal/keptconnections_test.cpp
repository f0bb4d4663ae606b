// A list from a terminal keeps each job's connection to the service between addresses, as HTTP/1.1
// does by default, with the request head unchanged; a connection the service closes is opened again
// without losing or repeating an address.
#include "keepaliveserver.h"
#include "locationservice.h"
#include "loopbackserver.h"
#include "terminalprogram.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// An answer that names the address it was asked about, as its city.
std::string AnswerNaming(const std::string &head)
{
    const std::size_t at = head.find("?ip=") + 4;
    const std::string address = head.substr(at, head.find(' ', at) - at);
    // With the address in the city field, an answer matched to the wrong address shows up in the
    // printed line.
    return LengthFramedAnswer(R"({"data":{"country":"C","a1":"","area":"A","a3":"","region":"R","a5":"","city":")" +
                              address + R"(","a7":"","a8":"","a9":"","isp":"I","a11":"","ip":")" + address + R"("}})");
}

std::vector<std::string> Addresses(int count)
{
    std::vector<std::string> addresses;
    for (int i = 0; i < count; ++i)
        addresses.push_back("192.0.2." + std::to_string(i));
    return addresses;
}

std::string ListOf(const std::vector<std::string> &addresses)
{
    std::string list;
    for (const std::string &address : addresses)
        list += address + "\n";
    return list;
}

// The head a single lookup of address sends, as a server of its own records it.
std::string SingleLookupHead(const std::string &address)
{
    // The answer carries no location, and the run's result is ignored: only the head it sent
    // matters here.
    LoopbackServer alone(WholeAnswer(LengthFramedAnswer("{}")));
    RunProgram(Utf8(alone.BaseUrl()), {"--lookup", address});
    const std::vector<std::string> heads = alone.ReceivedHeads();
    // Empty when the program never connected, which the caller has to check before using the head.
    return heads.empty() ? std::string() : heads.front();
}

// Each head names its address once; gives the addresses asked, each with how often.
std::map<std::string, int> AddressesAsked(const std::vector<std::vector<std::string>> &connections)
{
    std::map<std::string, int> asked;
    for (const auto &heads : connections)
        for (const std::string &head : heads) {
            const std::size_t at = head.find("?ip=") + 4;
            ++asked[head.substr(at, head.find(' ', at) - at)];
        }
    return asked;
}

// Makes heads sent to two servers comparable: only the port in the Host line differs between them.
// The replaced part runs to the line's end, since the two ports may differ in length.
std::string WithPortOf(std::string head, const std::string &base)
{
    const std::size_t host = head.find("Host: 127.0.0.1:") + 16;
    return head.replace(host, head.find("\r\n", host) - host, base.substr(base.rfind(':') + 1));
}

TEST(KeptConnections, OneAJobAndTheSameHeadAsAlone)
{
    const std::vector<std::string> addresses = Addresses(100);
    const InputFile list(ListOf(addresses));
    const std::string aloneHead = SingleLookupHead("192.0.2.0");
    ASSERT_FALSE(aloneHead.empty());
    for (const std::string jobs : {"1", "4"}) {
        // A fresh server each round, so that the connections counted belong to this number of jobs
        // alone.
        KeepAliveServer server(AnswerNaming);
        const FinishedRun run = RunProgram(server.BaseUrl(), {"--lookup", "-", "--jobs", jobs}, list.Path());
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        const std::vector<std::string> lines = Lines(run.output);
        ASSERT_EQ(lines.size(), addresses.size());
        // Output must follow the order of the list, even when four jobs share the work.
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i], addresses[i] + "\tC\tA\tR\t" + addresses[i] + "\tI");

        const std::vector<std::vector<std::string>> connections = server.HeadsByConnection();
        EXPECT_LE(connections.size(), std::size_t(std::stoi(jobs))) << jobs << " jobs";
        const std::string expectedHead = WithPortOf(aloneHead, server.BaseUrl());
        for (const auto &heads : connections)
            for (const std::string &head : heads) {
                const std::size_t at = head.find("?ip=") + 4;
                std::string asked = expectedHead;
                asked.replace(asked.find("192.0.2.0"), 9, head.substr(at, head.find(' ', at) - at));
                EXPECT_EQ(head, asked);
            }
        // Counts distinct addresses, which shows that none was lost; the next test also checks for
        // repeats.
        EXPECT_EQ(AddressesAsked(connections).size(), addresses.size());
    }
}

TEST(KeptConnections, AServiceThatClosesAfterEverySecondAnswerStillGetsEachAddressOnce)
{
    const std::vector<std::string> addresses = Addresses(100);
    const InputFile list(ListOf(addresses));
    KeepAliveServer server(AnswerNaming, 2);
    const FinishedRun run = RunProgram(server.BaseUrl(), {"--lookup", "-", "--jobs", "4"}, list.Path());
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    const std::vector<std::string> lines = Lines(run.output);
    ASSERT_EQ(lines.size(), addresses.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], addresses[i] + "\tC\tA\tR\t" + addresses[i] + "\tI");
    const std::map<std::string, int> asked = AddressesAsked(server.HeadsByConnection());
    EXPECT_EQ(asked.size(), addresses.size());
    // An address sent again after a closed connection would count 2 here.
    for (const auto &[address, times] : asked)
        EXPECT_EQ(times, 1) << address;
    // At two answers a connection, 100 addresses need at least 50 connections; fewer would mean
    // the closing was never exercised.
    EXPECT_GE(server.HeadsByConnection().size(), addresses.size() / 2);
}

} // namespace
