/*
 * Holds the age of the main data file, and of each of its layers, against one limit and logs a
 * warning for those past it.
 */
#include "dataage.h"

#include "datafields.h"

namespace service {

namespace {

void WarnIfOld(Log &log, const DataFacts &file, std::chrono::system_clock::time_point now, std::chrono::days maxAge)
{
    const std::optional<std::int64_t> days = DataAgeDays(file, now);
    // Days are whole, so with a limit of 90 a file of 90 days and 23 hours passes and one of 91
    // days is warned of.
    if (!days || *days <= maxAge.count())
        return;
    log.Write(LogLevel::Warning, "data older than its limit: update it, or name a newer file",
              {{"option", std::string("--data-max-age")},
               {DataFieldPrefix(file.role), file.file},
               {"age_days", *days},
               {"data-max-age", std::int64_t(maxAge.count())}});
}

} // namespace

void WarnOfOldData(Log &log, const DataFacts &data, std::chrono::system_clock::time_point now, std::chrono::days maxAge)
{
    WarnIfOld(log, data, now, maxAge);
    for (const DataFacts &layer : data.layers)
        WarnIfOld(log, layer, now, maxAge);
}

} // namespace service
