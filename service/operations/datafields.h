#pragma once

#include "datafacts.h"
#include "log.h"

#include <chrono>
#include <vector>

namespace service {

// The fields that name the data in use and tell what each file is and how old at now: for the start
// line, each reload and a check of a file.
std::vector<LogField> DataFields(const DataFacts &data, std::chrono::system_clock::time_point now);

// The same without the file's path, which is the operator's business, nor the age, which the build
// time tells: for the health probe, which a load balancer in front may show to anyone.
std::vector<LogField> DataAgeFields(const DataFacts &data);

// Whole days from when the data was built to now; none when that is not known, 0 for data built
// after now.
std::optional<std::int64_t> DataAgeDays(const DataFacts &data, std::chrono::system_clock::time_point now);

// The name that the fields of a file in its role begin with: data, ipv6_data, country_data, second_data.
std::string_view DataFieldPrefix(DataRole role);

} // namespace service
