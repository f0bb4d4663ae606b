#pragma once

#include <string_view>

namespace quellory {

// The program asks the update page with this code and its version joined.
inline constexpr std::string_view ProductCode = "norvatel";

// Where the maker's service answers each request of the program: the location of an address, the
// caller's own address, and the update page with the asked version as its query field.
inline constexpr std::string_view LocationPath = "/service/getIpInfo.php";
inline constexpr std::string_view EchoPath = "/ip.asp";
inline constexpr std::string_view UpdatePath = "/";
inline constexpr std::string_view UpdateVersionField = "v";

} // namespace quellory
