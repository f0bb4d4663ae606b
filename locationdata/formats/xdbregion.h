#pragma once

#include "sourcerecord.h"

#include <string_view>

namespace service {

// How the region texts of an xdb file are laid out; every record of a file shares one layout. "0"
// marks a name the data lacks. Places in China are named in Chinese, elsewhere in Chinese (older
// files) or English.
enum class XdbRegionLayout {
    WithArea,        // country|area|province|city|isp, as the files of 2022 have it
    FourFields,      // country|province|city|isp
    WithCountryCode, // country|province|city|isp|code, the ISO 3166-1 alpha-2 code since January 2026
};

// What one region text tells of its file's layout: its fields, and whether its fifth is a country
// code ("CN", or "0" for none), which an operator's name never is.
struct XdbRegionShape
{
    unsigned fields = 0;
    bool fifthIsCode = false;
};

XdbRegionShape ShapeOfXdbRegion(std::string_view text);

// The record of a region text in the file's layout; a field past those the text holds is empty.
// The views point into text.
SourceRecord ReadXdbRegion(std::string_view text, XdbRegionLayout layout);

} // namespace service
