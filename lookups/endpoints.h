#pragma once

#include <string_view>

namespace lookups {

// Scheme and host of each outside web site the program talks to: plain HTTP,
// default port, no trailing "/". The lookups take these as parameters, so tests
// can point them at a server of their own.
inline constexpr std::u16string_view LocationServiceBase = u"http://ip.taobao.com";

// The maker's own site answers both the address echo and the update page,
// and the about page shows its host.
inline constexpr std::u16string_view MakerHost = u"www.quellory.com";
inline constexpr std::u16string_view EchoServiceBase = u"http://www.quellory.com";
inline constexpr std::u16string_view UpdateSiteBase = EchoServiceBase;
static_assert(EchoServiceBase.ends_with(MakerHost));

} // namespace lookups
