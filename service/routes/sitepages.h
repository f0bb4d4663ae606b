#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace service {

// The release the update page offers: the program asks with its product code and version joined.
inline constexpr std::string_view ProductCode = "norvatel";
inline constexpr std::string_view LatestVersion = "1.02.20160125";

// The update page: whether askedVersion (the "v" of the request, nothing when it had none) is
// the latest release, and a link to the package.
std::string UpdatePageHtml(const std::optional<std::string> &askedVersion, std::string_view packageUrl);

// The page for mobile phones: there is no mobile edition, only the desktop package.
std::string MobilePageHtml(std::string_view packageUrl);

} // namespace service
