#pragma once

#include "productversion.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// The release the update page offers: the version that this service was built with.
inline constexpr std::string_view LatestVersion = quellory::Version;

// Whom the pages credit for the data, as the licences ask: DB-IP's Lite data (CC BY 4.0) wants a
// link back on every page of a web application that uses it, and the registries' data in the
// country file (CC BY 4.0) attribution to the NRO. The pages also name the data's licences.
struct DataCredit
{
    bool dbIp = false;
    bool nro = false;
    // The licences recorded beside the data in use, each once, which the pages name.
    std::vector<std::string> licences{};
};

// The update page: whether askedVersion (the "v" of the request, nothing when it had none) is
// the latest release, and a link to the package.
std::string UpdatePageHtml(const std::optional<std::string> &askedVersion, std::string_view packageUrl,
                           const DataCredit &credit = {});

// The page for mobile phones: there is no mobile edition, only the desktop package.
std::string MobilePageHtml(std::string_view packageUrl, const DataCredit &credit = {});

} // namespace service
