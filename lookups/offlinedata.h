#pragma once

#include "locationanswer.h"
#include "result.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lookups {

// A data file of any format the service reads, looked up in the service's place with no network:
// each answer is the one the service gives for that file alone, read as the service's answer is.
class OfflineData
{
public:
    ~OfflineData();
    OfflineData(const OfflineData &) = delete;
    OfflineData &operator=(const OfflineData &) = delete;

    // How many lookups the data is loaded for.
    enum class Lookups { Many, One };

    // The file, layered on countryFile when given, loaded and checked as the service loads them; or one
    // line "FILE: why it cannot be used". For one lookup the files are read as they lie, and no answer
    // is kept for the next.
    static quellory::Result<std::unique_ptr<const OfflineData>>
    Load(const std::filesystem::path &file, const std::optional<std::filesystem::path> &countryFile = std::nullopt,
         Lookups lookups = Lookups::Many);

    // What the service would answer about a dotted IPv4 or IPv6 address: its facts, with empty names
    // where the data holds no place for it; or why the data cannot answer it (IPv6 in a file of IPv4
    // alone, which the service refuses too). Safe to call from several threads at once.
    quellory::Result<ShownFacts> LookUp(std::u16string_view address) const;

    // What the file is, a line each: its format, when it was built and how many address ranges lead
    // to a record.
    std::string Description() const;

private:
    struct Loaded;
    explicit OfflineData(std::unique_ptr<Loaded> loaded);

    std::unique_ptr<Loaded> m_loaded;
};

} // namespace lookups
