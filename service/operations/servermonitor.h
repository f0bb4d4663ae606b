#pragma once

#include "incidentepisodes.h"
#include "serverevents.h"
#include "servicemetrics.h"

namespace service {

// Hears what the HTTP server does: every refusal and failure is counted in the metrics and told in
// the log's episodes.
class ServerMonitor : public ServerEvents
{
public:
    ServerMonitor(ServiceMetrics &metrics, IncidentEpisodes &episodes);

    void Answered(std::string_view target, unsigned status, std::string_view client,
                  std::chrono::steady_clock::duration handling) override;
    void ConnectionOpened() override;
    void ConnectionClosed() override;
    void ConnectionLimited(ConnectionLimit limit, std::string_view client) override;
    void Failed(ServerFailure failure, std::string_view client, std::string_view reason) override;

private:
    ServiceMetrics &m_metrics;
    IncidentEpisodes &m_episodes;
};

} // namespace service
