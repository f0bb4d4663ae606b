/*
 * Makes data in which every IPv4 address lies in one country, and works out texts to expect or
 * compare: the country named in an answer and the log fields that describe a data file.
 */
#include "onecountrydata.h"

#include "databasefile.h"
#include "log.h"

std::string OneCountryFile(std::string_view country)
{
    return DatabaseBytes({{0, 0xffffffff, std::string(country) + "|0|0|0|0"}});
}

std::string CountryNamed(std::string_view answerBody)
{
    const std::string_view name = R"("country":")";
    const std::size_t at = answerBody.find(name);
    if (at == std::string_view::npos)
        return {};
    // Reads from behind the opening quote up to the next quote, so a name with an escaped quote
    // would be cut there.
    const std::size_t start = at + name.size();
    return std::string(answerBody.substr(start, answerBody.find('"', start) - start));
}

std::string DataFileFields(const std::filesystem::path &file)
{
    const auto modified = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(std::filesystem::last_write_time(file)));
    // Whole days, rounded down: a file 47 hours old gives 1.
    const auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now() - modified).count();
    std::string licence = FileBytes(file.string() + ".licence");
    // Only the first line of the licence text counts, and an empty text reads as "unknown".
    licence = licence.empty() ? "unknown" : licence.substr(0, licence.find('\n'));
    return " data_built=" + service::UtcTimestamp(modified) +
           " data_built_from=file-time data_addresses=ipv4 data_age_days=" + std::to_string(days) +
           " data_licence=" + licence;
}
