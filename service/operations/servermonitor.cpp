#include "servermonitor.h"

namespace service {

ServerMonitor::ServerMonitor(ServiceMetrics &metrics, RefusalEpisodes &refusals, Log &log)
    : m_metrics(metrics), m_refusals(refusals), m_log(log)
{
}

void ServerMonitor::Answered(std::string_view target, unsigned status, std::string_view client,
                             std::chrono::steady_clock::duration handling)
{
    m_metrics.CountAnswer(RouteOf(target), status, handling);
    // The routes tell of rate-limited clients themselves: only they know who is behind a proxy.
    if (status == 431)
        m_refusals.Note(Refusal::HeadTooLarge, client, std::chrono::steady_clock::now());
}

void ServerMonitor::ConnectionOpened() { m_metrics.ConnectionOpened(); }

void ServerMonitor::ConnectionClosed() { m_metrics.ConnectionClosed(); }

void ServerMonitor::ConnectionLimited(ConnectionLimit limit, std::string_view client)
{
    m_metrics.CountConnectionLimit(limit);
    const auto now = std::chrono::steady_clock::now();
    switch (limit) {
    case ConnectionLimit::ClientShare:
        return m_refusals.Note(Refusal::ConnectionShare, client, now);
    case ConnectionLimit::TotalCap:
        return m_refusals.Note(Refusal::ConnectionCap, client, now);
    case ConnectionLimit::HeadTimeout:
        return m_refusals.Note(Refusal::HeadTimedOut, client, now);
    // Making room at the cap, or ending a long wait, is no fault of the client's.
    case ConnectionLimit::EvictedAtCap:
    case ConnectionLimit::IdleTimeout:
        return;
    }
}

void ServerMonitor::WorkFailed(std::string_view what)
{
    m_metrics.CountWorkFailure();
    m_log.Write(LogLevel::Error, "a connection's work failed: the connection is closed, serving goes on",
                {{"reason", std::string(what)}});
}

void ServerMonitor::OutOfDescriptors()
{
    m_log.Write(LogLevel::Error, "out of file descriptors: accepting pauses until one is free");
}

} // namespace service
