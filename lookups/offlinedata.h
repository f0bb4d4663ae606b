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
// each answer's facts are those that the service's answer for that file shows.
class OfflineData
{
public:
    ~OfflineData();
    OfflineData(const OfflineData &) = delete;
    OfflineData &operator=(const OfflineData &) = delete;

    // How many lookups the data is loaded for.
    enum class Lookups { Many, One };

    // The file, layered on countryFile when given, loaded and checked as the service loads them; or one
    // line "FILE: why it cannot be used". For one lookup the files are read as they lie.
    static quellory::Result<std::unique_ptr<const OfflineData>>
    Load(const std::filesystem::path &file, const std::optional<std::filesystem::path> &countryFile = std::nullopt,
         Lookups lookups = Lookups::Many);

    // The facts of the service's answer about a dotted IPv4 or IPv6 address, made from the data's
    // record; or why the data cannot answer it: it holds no place for the address (NoPlace), or it
    // holds IPv4 alone (which the service refuses too). Safe to call from several threads at once.
    quellory::Result<ShownFacts> LookUp(std::u16string_view address) const;

    // What the file is, a line each: its format, when it was built and how many address ranges lead
    // to a record.
    std::string Description() const;

    // The lines of a list answered from the data, each as fast as the data's lookup allows: what
    // follows an address on its line (FactsAfterAddress) is made once for a record and kept by the
    // record's key in a room of fixed size, so that most lines cost a lookup and two copies. Safe to
    // call from several threads at once.
    class ListLines
    {
    public:
        ListLines(const OfflineData &data, bool json);
        ~ListLines();
        ListLines(const ListLines &) = delete;
        ListLines &operator=(const ListLines &) = delete;

        // Appends address's line, in UTF-8 with its line break, to lines, where address is dotted
        // IPv4 or IPv6 text that the data answers with a place, and says whether it did.
        bool Append(std::string_view address, std::string &lines) const;

    private:
        struct Kept;

        const OfflineData &m_data;
        const bool m_json;
        std::unique_ptr<Kept> m_kept;
    };

private:
    struct Loaded;
    explicit OfflineData(std::unique_ptr<Loaded> loaded);

    std::unique_ptr<Loaded> m_loaded;
};

} // namespace lookups
