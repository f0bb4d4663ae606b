#pragma once

#include "servicemetrics.h"
#include "servicerequest.h"

namespace service {

// The metrics at /metrics, for GET and HEAD; 404 for anything else. What a listener of the
// metrics alone answers.
ServiceResponse MetricsResponse(const ServiceRequest &request, const ServiceMetrics &metrics);

} // namespace service
