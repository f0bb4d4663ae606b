#pragma once

#include <string_view>

// What the health probe answers while the service reads the data the build fetched: "ok", then the
// data's format and age, and never the file's path.
constexpr std::string_view HealthWithShippedData = "ok\ndata_format=ip2region data_ranges=683591"
                                                   " data_built=2022-05-25T15:16:01.000Z data_built_from=file-time"
                                                   " data_addresses=ipv4 data_licence=Apache-2.0\n";
