// Loads any bytes as a data file, whichever format they are taken for, and looks up addresses of
// both families in what loads, alone and layered on itself as a country file, giving it Chinese
// names as an answer would: a file that loads must answer every lookup from within itself, and its
// answers made once per record must be those made whole, which two records of one key would break.
// Read as it lies for one lookup, any file that loads answers from within itself too, and one that
// also loads for many lookups answers alike both ways.
#include "layeredsource.h"
#include "locationanswers.h"
#include "locationdata.h"
#include "locationjson.h"
#include "placenames.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace service;

namespace {

// The file the service would read, kept in memory and written again for each input.
int DataFile()
{
    static const int file = memfd_create("data", MFD_CLOEXEC);
    return file;
}

// Addresses spread over both families, and one made of the input's own first bytes.
std::vector<IpAddress> Addresses(const std::uint8_t *data, std::size_t size)
{
    std::vector<IpAddress> addresses;
    for (std::uint32_t v4 : {0u, 0x01020304u, 0x7f000001u, 0xcab44056u, 0xffffffffu})
        addresses.push_back(IpAddress::FromIpv4(v4));
    for (const char *v6 : {"::", "2001:db8::1", "::ffff:1.2.3.4", "240e::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"})
        addresses.push_back(*ParseIpAddress(v6));
    IpAddress fromInput;
    fromInput.family = IpAddress::Family::V6;
    for (std::size_t index = 0; index < fromInput.bytes.size() && index < size; ++index)
        fromInput.bytes[index] = data[index];
    addresses.push_back(fromInput);
    return addresses;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const PlaceNames names;
    const int file = DataFile();
    if (file < 0 || ftruncate(file, 0) != 0 || pwrite(file, data, size, 0) != ssize_t(size))
        std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(file);
    const std::vector<IpAddress> addresses = Addresses(data, size);
    LoadedSource loaded = LoadLocationSource(path, 1 << 20);
    LoadedSource forOne = LoadLocationSource(path, 1 << 20, LoadFor::OneLookup);
    if (forOne) {
        for (const IpAddress &address : addresses) {
            const std::string answer = LocationJsonOf(**forOne, names, address);
            if (loaded && answer != LocationJsonOf(**loaded, names, address))
                std::abort();
        }
    }
    if (!loaded)
        return 0;
    const std::shared_ptr<const LocationSource> alone = std::move(loaded).Value();
    const std::shared_ptr<const LocationSource> layered = std::make_shared<const LayeredSource>(
        alone, std::vector{alone}, [](const SourceRecord &record) { return names.RegistryCode(record); });
    std::size_t characters = 0;
    for (const IpAddress &address : addresses) {
        for (const LocationSource *each : {alone.get(), layered.get()}) {
            const std::optional<SourceRecord> record = each->Find(address);
            if (!record)
                continue;
            const NamedLocation named = names.Name(*record);
            // Reads every byte the views cover, so that the sanitizer sees a view past the data.
            for (std::string_view text : {named.country, named.countryCode, named.region, named.city, named.isp})
                for (char c : text)
                    characters += c == '\0';
        }
    }
    for (const std::shared_ptr<const LocationSource> &each : {alone, layered}) {
        // Room for a few answers: the rest are made whole.
        const LocationAnswers answers(each, names, 1024);
        for (int round = 0; round < 2; ++round) {
            for (const IpAddress &address : addresses) {
                if (answers.Answer(address) != LocationJsonOf(*each, names, address))
                    std::abort();
            }
        }
    }
    return characters == std::size_t(-1);
}
