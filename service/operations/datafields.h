#pragma once

#include "datafacts.h"
#include "log.h"

#include <vector>

namespace service {

// The fields that name the data in use and tell its age: for the start line, each reload and a
// check of a file.
std::vector<LogField> DataFields(const DataFacts &data);

// The same without the file's path, which is the operator's business: for the health probe, which
// a load balancer in front may show to anyone.
std::vector<LogField> DataAgeFields(const DataFacts &data);

} // namespace service
