/*
 * Passes what the server reports on to two places: the metrics, which count it, and the episodes,
 * which turn refusals and failures into log lines. Counting comes first and without a condition;
 * the episodes get only what should be logged against a client or as a failure, stamped with the
 * steady clock that they measure by. Both objects are held by reference and must outlive the
 * monitor.
 */
#include "servermonitor.h"

namespace service {

namespace {

Incident IncidentOf(ServerFailure failure)
{
    switch (failure) {
    case ServerFailure::Accept:
        return Incident::AcceptFailed;
    case ServerFailure::Read:
        return Incident::ReadFailed;
    case ServerFailure::Write:
        return Incident::WriteFailed;
    // Work, and a value outside the enum, ends as WorkFailed after the switch.
    case ServerFailure::Work:
        break;
    }
    return Incident::WorkFailed;
}

} // namespace

ServerMonitor::ServerMonitor(ServiceMetrics &metrics, IncidentEpisodes &episodes)
    : m_metrics(metrics), m_episodes(episodes)
{
}

void ServerMonitor::Answered(std::string_view target, unsigned status, std::string_view client,
                             std::chrono::steady_clock::duration handling)
{
    m_metrics.CountAnswer(RouteOf(target), status, handling);
    // The routes tell of rate-limited clients themselves: only they know who is behind a proxy.
    if (status == 431)
        m_episodes.Note(Incident::HeadTooLarge, client, std::chrono::steady_clock::now());
}

void ServerMonitor::ConnectionOpened() { m_metrics.ConnectionOpened(); }

void ServerMonitor::ConnectionClosed() { m_metrics.ConnectionClosed(); }

void ServerMonitor::ConnectionLimited(ConnectionLimit limit, std::string_view client)
{
    // Counted before the switch, so the two limits that log nothing still show in the metrics.
    m_metrics.CountConnectionLimit(limit);
    const auto now = std::chrono::steady_clock::now();
    switch (limit) {
    case ConnectionLimit::ClientShare:
        return m_episodes.Note(Incident::ConnectionShare, client, now);
    case ConnectionLimit::TotalCap:
        return m_episodes.Note(Incident::ConnectionCap, client, now);
    case ConnectionLimit::HeadTimeout:
        return m_episodes.Note(Incident::HeadTimedOut, client, now);
    // Making room at the cap, or ending a long wait, is no fault of the client's.
    case ConnectionLimit::EvictedAtCap:
    case ConnectionLimit::IdleTimeout:
        return;
    }
}

void ServerMonitor::Failed(ServerFailure failure, std::string_view client, std::string_view reason)
{
    m_metrics.CountFailure(failure);
    // An empty client is fine here: for a failure, Note does not take it for a trusted proxy.
    m_episodes.Note(IncidentOf(failure), client, std::chrono::steady_clock::now(), reason);
}

} // namespace service
