#pragma once

#include "productversion.h"

#include <optional>
#include <string>
#include <string_view>

namespace service {

// The release the update page offers: the version that this service was built with.
inline constexpr std::string_view LatestVersion = quellory::Version;

// The update page: whether askedVersion (the "v" of the request, nothing when it had none) is
// the latest release, and a link to the package.
std::string UpdatePageHtml(const std::optional<std::string> &askedVersion, std::string_view packageUrl);

// The page for mobile phones: there is no mobile edition, only the desktop package.
std::string MobilePageHtml(std::string_view packageUrl);

} // namespace service
