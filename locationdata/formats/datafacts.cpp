#include "datafacts.h"

#include "openeddatafile.h"

#include <algorithm>

namespace service {

namespace {

// A licence's name is short: SPDX's longest identifiers run to some 40 characters.
constexpr std::size_t LongestLicence = 100;

// The first line of FILE.licence, when it is short and printable.
std::optional<std::string> LicenceBeside(const std::filesystem::path &file)
{
    // Opened as a data file is, so that a FIFO in its place is refused rather than waited on.
    const quellory::Result<OpenedDataFile> opened =
        OpenedDataFile::Open(file.string() + ".licence", DefaultMaxDataBytes);
    if (!opened)
        return std::nullopt;
    std::string head(std::size_t(std::min<std::uintmax_t>(opened->Size(), LongestLicence + 1)), '\0');
    if (!opened->ReadAt(0, head.data(), head.size()))
        return std::nullopt;
    const std::size_t end = head.find('\n');
    if (end == std::string::npos && head.size() > LongestLicence)
        return std::nullopt;
    const std::string line = head.substr(0, end);
    const bool printable = !line.empty() && std::ranges::all_of(line, [](char c) { return c >= ' ' && c <= '~'; });
    return printable ? std::optional(line) : std::nullopt;
}

// The licence recorded beside file, or beside the file that it links to, as the package links the
// data in use to the packaged data.
std::optional<std::string> RecordedLicence(const std::filesystem::path &file)
{
    if (std::optional<std::string> licence = LicenceBeside(file))
        return licence;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(file, error);
    return !error && target != file ? LicenceBeside(target) : std::nullopt;
}

} // namespace

DataFacts SourceDataFacts(const std::filesystem::path &file, const LocationSource &source, DataRole role)
{
    DataFacts facts{.role = role,
                    .file = file.string(),
                    .format = std::string(source.Format()),
                    .ranges = source.Ranges(),
                    .holdsIpv4 = source.HoldsIpv4(),
                    .holdsIpv6 = source.HoldsIpv6(),
                    .loadedAt = std::chrono::system_clock::now(),
                    .builtAt = source.BuiltAt(),
                    .builtAtIsFileTime = false,
                    .licence = RecordedLicence(file)};
    if (facts.builtAt)
        return facts;
    facts.builtAtIsFileTime = true;
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(file, error);
    if (!error)
        facts.builtAt = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(modified));
    return facts;
}

} // namespace service
