#pragma once

#include "publicaddress.h"
#include "webrequest.h"

namespace lookups {

// The request limits of each web lookup that the window makes; a test may shorten them.
struct LookupLimits
{
    RequestLimits location{};
    RequestLimits echo = EchoRequestLimits;
};

} // namespace lookups
