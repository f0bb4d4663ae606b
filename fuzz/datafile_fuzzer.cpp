// Loads any bytes as a data file, whichever format they are taken for, or as the xdb file that they
// stand for (below), and looks up addresses of both families in what loads, alone and layered on
// itself as a country file, giving it Chinese names as an answer would: a file that loads must answer
// every lookup from within itself, and its answers made once per record must be those made whole,
// which two records of one key would break. Read as it lies for one lookup, any file that loads
// answers from within itself too, and one that also loads for many lookups answers alike both ways;
// mapped for a list, the same file loads, and answers alike, as read whole.
#include "anyformat.h"
#include "layeredsource.h"
#include "locationanswers.h"
#include "locationjson.h"
#include "placenames.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace service;

namespace {

// An input that begins with XdbMark stands for an xdb file, whose vector index alone takes 512 KiB
// that no mutation would find its way through: after the mark, a byte of flags, the header's first 20
// bytes, then the region texts and the segment index, with the offsets in the header and in the
// entries counted from where the region texts begin. With flag 1 the vector index is made from the
// entries as ip2region's maker makes it, and with flag 2 the entry of the first's prefix is then
// turned about, as a looping file's would be.
constexpr std::string_view XdbMark = "xdb\n";
constexpr std::size_t XdbHeaderBytes = 20;
constexpr std::size_t XdbRegionsStart = 256 + 256 * 256 * 8;

std::uint32_t Uint32At(const std::string &bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int index = 3; index >= 0; --index)
        value = value << 8 | std::uint8_t(bytes[at + std::size_t(index)]);
    return value;
}

void PutUint32At(std::string &bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t index = 0; index < 4; ++index)
        bytes[at + index] = char(value >> (8 * index));
}

std::string ExpandedXdb(std::string_view input)
{
    const unsigned flags = std::uint8_t(input[XdbMark.size()]);
    std::string file(XdbRegionsStart, '\0');
    file.replace(0, XdbHeaderBytes, input.substr(XdbMark.size() + 1, XdbHeaderBytes));
    file += input.substr(XdbMark.size() + 1 + XdbHeaderBytes);
    const std::uint32_t first = Uint32At(file, 8) + XdbRegionsStart;
    PutUint32At(file, 8, first);
    PutUint32At(file, 12, Uint32At(file, 12) + XdbRegionsStart);
    const bool ipv6 = file[0] == 3 && file[1] == 0 && file[16] == 6 && file[17] == 0;
    const std::size_t width = ipv6 ? 16 : 4;
    const std::size_t entrySize = 2 * width + 6;
    std::optional<std::size_t> firstPrefix;
    for (std::size_t at = first; at >= XdbRegionsStart && at + entrySize <= file.size(); at += entrySize) {
        PutUint32At(file, at + 2 * width + 2, Uint32At(file, at + 2 * width + 2) + XdbRegionsStart);
        const std::size_t prefix = ipv6 ? std::uint8_t(file[at]) << 8 | std::uint8_t(file[at + 1])
                                        : std::uint8_t(file[at + 3]) << 8 | std::uint8_t(file[at + 2]);
        firstPrefix = firstPrefix.value_or(prefix);
        const std::size_t vector = 256 + prefix * 8;
        if (flags & 1) {
            if (Uint32At(file, vector) == 0)
                PutUint32At(file, vector, std::uint32_t(at));
            PutUint32At(file, vector + 4, std::uint32_t(at + entrySize));
        }
    }
    if (flags & 2 && firstPrefix) {
        const std::size_t vector = 256 + *firstPrefix * 8;
        const std::uint32_t start = Uint32At(file, vector);
        PutUint32At(file, vector, Uint32At(file, vector + 4));
        PutUint32At(file, vector + 4, start);
    }
    return file;
}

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
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::string xdb =
        input.starts_with(XdbMark) && input.size() > XdbMark.size() + XdbHeaderBytes ? ExpandedXdb(input) : "";
    const std::string_view bytes = xdb.empty() ? input : xdb;
    const int file = DataFile();
    if (file < 0 || ftruncate(file, 0) != 0 || pwrite(file, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
        std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(file);
    const std::vector<IpAddress> addresses = Addresses(data, size);
    LoadedSource loaded = LoadLocationSource(path, 1 << 20);
    LoadedSource forOne = LoadLocationSource(path, 1 << 20, LoadFor::OneLookup);
    // A list's file, mapped, is checked as the service's, read whole, is.
    LoadedSource forList = LoadLocationSource(path, 1 << 20, LoadFor::List);
    if (bool(forList) != bool(loaded))
        std::abort();
    for (const LoadedSource *other : {&forOne, &forList}) {
        if (!*other)
            continue;
        for (const IpAddress &address : addresses) {
            const std::string answer = LocationJsonOf(***other, names, address);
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
