#include "datachoice.h"

#include <system_error>

namespace service {

DataChoice ChooseDataFiles(const DataOption &detail, const DataOption &country)
{
    DataChoice choice{DataFiles(detail.file), std::nullopt};
    if (country.named) {
        if (!country.file.empty() && country.file != "none")
            choice.files.country = country.file;
    } else if (!detail.named) {
        // Only a file that is surely not there is left out: one that cannot be looked at is loaded,
        // and its load says why it cannot be used.
        std::error_code error;
        if (std::filesystem::exists(country.file, error) || error)
            choice.files.country = country.file;
        else
            choice.missingCountry = country.file;
    }
    return choice;
}

} // namespace service
