#pragma once

#include "datafacts.h"
#include "log.h"
#include "serviceoptions.h"

#include <string>
#include <vector>

namespace service {

// The line that says the service has started: where it listens and whether on a socket passed by
// systemd, where its metrics are, its threads, every limit in effect, the data it has loaded and the
// default country file it left out, so that an operator reading the log alone knows how it runs.
void LogStart(Log &log, const ServiceOptions &options, const std::string &listening, bool passedSocket,
              const std::string &metrics, const DataFacts &data);

} // namespace service
