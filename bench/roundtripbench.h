#pragma once

#include "comparison.h"

// One location query's web request through FetchText against a bare libcurl GET of the same
// URL, both answered by a server of the benchmark's own on 127.0.0.1.
std::vector<Comparison> RegisterRoundTripBenchmarks();
