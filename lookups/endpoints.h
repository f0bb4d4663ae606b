#pragma once

#include <string>
#include <string_view>

namespace lookups {

// Scheme and host of each outside web site the program talks to: plain HTTP,
// default port, no trailing "/". The lookups take these as parameters, so tests
// can point them at a server of their own.
// The maker's own site answers the geolocation query, the address echo and the
// update page, and the about page shows its host.
inline constexpr std::u16string_view MakerHost = u"www.quellory.com";
inline constexpr std::u16string_view EchoServiceBase = u"http://www.quellory.com";
inline constexpr std::u16string_view LocationServiceBase = EchoServiceBase;
inline constexpr std::u16string_view UpdateSiteBase = EchoServiceBase;
static_assert(EchoServiceBase.ends_with(MakerHost));

// The sites one window talks to; the built-in ones unless told otherwise.
struct Endpoints
{
    std::u16string location{LocationServiceBase};
    std::u16string echo{EchoServiceBase};
    std::u16string updateSite{UpdateSiteBase};
};

// One service that answers all three requests under one base, as the maker's host does.
inline Endpoints EndpointsUnder(std::u16string_view serviceBase)
{
    const std::u16string base(serviceBase);
    return {base, base, base};
}

} // namespace lookups
