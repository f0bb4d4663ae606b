#pragma once

#include "datafacts.h"
#include "log.h"

#include <chrono>

namespace service {

// Files older than this are worth a warning unless --data-max-age says otherwise: a monthly
// publisher's file is at most two months old while its updates work (last month's is kept through
// the first days of a month), so a file three months old means that its updates stopped, or its
// publisher did.
inline constexpr std::chrono::days DefaultDataMaxAge{90};

// Writes one warning for each file of the data in use that is older than maxAge at now, naming the
// file, its age and the option that sets the limit. A file of unknown age is not warned of.
void WarnOfOldData(Log &log, const DataFacts &data, std::chrono::system_clock::time_point now,
                   std::chrono::days maxAge);

} // namespace service
