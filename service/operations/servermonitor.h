#pragma once

#include "log.h"
#include "refusalepisodes.h"
#include "serverevents.h"
#include "servicemetrics.h"

namespace service {

// Hears what the HTTP server does, for the metrics and for the log's refusal episodes.
class ServerMonitor : public ServerEvents
{
public:
    ServerMonitor(ServiceMetrics &metrics, RefusalEpisodes &refusals, Log &log);

    void Answered(std::string_view target, unsigned status, std::string_view client,
                  std::chrono::steady_clock::duration handling) override;
    void ConnectionOpened() override;
    void ConnectionClosed() override;
    void ConnectionLimited(ConnectionLimit limit, std::string_view client) override;
    void OutOfDescriptors() override;
    void WorkFailed(std::string_view what) override;

private:
    ServiceMetrics &m_metrics;
    RefusalEpisodes &m_refusals;
    Log &m_log;
};

} // namespace service
