/*
 * Answers GET and HEAD on the metrics path, compared without its query, with the metrics' text,
 * and anything else with a default-made response.
 */
#include "metricsroute.h"

#include "prometheustext.h"
#include "requesttarget.h"
#include "routepaths.h"

namespace service {

ServiceResponse MetricsResponse(const ServiceRequest &request, const ServiceMetrics &metrics)
{
    const bool readsLikeGet = request.method == "GET" || request.method == "HEAD";
    if (!readsLikeGet || SplitTarget(request.target).path != MetricsPath)
        return {};
    return {200, PrometheusText::ContentType, metrics.Exposition()};
}

} // namespace service
