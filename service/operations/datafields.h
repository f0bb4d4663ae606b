#pragma once

#include "datafacts.h"
#include "log.h"

#include <vector>

namespace service {

// The fields that name the data in use and tell its age: for the start line, each reload, a check
// of a file and the health probe.
std::vector<LogField> DataFields(const DataFacts &data);

} // namespace service
