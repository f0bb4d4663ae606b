#pragma once

#include "productversion.h"

#include <string>

// The version of this build (shared/productversion.h.in), as the tests write it into what they ask
// and look for in what they get: alone, in UTF-16, and after the product code as the window asks the
// update page about it.
inline const std::string OwnVersion(quellory::Version);
inline const std::u16string OwnVersionUtf16(OwnVersion.begin(), OwnVersion.end());
inline const std::string OwnProductVersion = "norvatel" + OwnVersion;
