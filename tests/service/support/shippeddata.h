#pragma once

#include <string_view>

// What the health probe answers while the service reads the data the build fetched: "ok", then the
// data in use and its age.
constexpr std::string_view HealthWithShippedData =
    "ok\ndata=" QUELLORY_SERVICE_DATA " data_format=ip2region data_ranges=683591"
    " data_built=2022-05-25T15:16:01.000Z data_built_from=file-time\n";
