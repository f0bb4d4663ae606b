/*
 * Runs client threads that send requests until they are stopped or the shared limit is reached.
 * Counters, phase and outcomes are shared under m_mutex, while the network traffic runs outside it
 * so that requests overlap. A test can mark an event, wait until enough requests of the new phase
 * have ended, and then collect everything with Stop.
 */
#include "loaddriver.h"

#include "rawhttpclient.h"

#include <memory>
#include <stdexcept>

LoadDriver::LoadDriver(std::uint16_t port, unsigned clients, std::function<std::string(std::size_t)> requestFor,
                       std::size_t maxRequests)
    : m_port(port), m_requestFor(std::move(requestFor)), m_maxRequests(maxRequests)
{
    for (unsigned i = 0; i < clients; ++i)
        m_clients.emplace_back([this, i] { RunClient("127.0.0." + std::to_string(10 + i)); });
}

LoadDriver::~LoadDriver() { Stop(); }

void LoadDriver::MarkEvent()
{
    const std::lock_guard lock(m_mutex);
    ++m_phase;
}

void LoadDriver::WaitForOutcomes(std::size_t count)
{
    std::unique_lock lock(m_mutex);
    // The second condition ends the wait when every client has finished; without it, a count that
    // the request limit cannot reach would block forever.
    m_changed.wait(lock, [&] { return m_endedInPhase[m_phase] >= count || m_clientsDone == m_clients.size(); });
}

std::vector<LoadOutcome> LoadDriver::Stop()
{
    {
        // The lock is released before the joins, since clients need it to record their last
        // outcome.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    for (std::thread &client : m_clients) {
        // Threads already joined are skipped, so the destructor can follow an explicit Stop.
        if (client.joinable())
            client.join();
    }
    return m_outcomes;
}

void LoadDriver::RunClient(const std::string &from)
{
    std::unique_ptr<RawHttpClient> connection;
    for (;;) {
        std::size_t index;
        LoadOutcome outcome{};
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping || m_sent == m_maxRequests)
                break;
            index = m_sent++;
            // Fixed together with the index: a request taken in phase 0 that ends after MarkEvent
            // still counts for phase 0.
            outcome.phase = m_phase;
        }
        try {
            if (!connection)
                connection = std::make_unique<RawHttpClient>(m_port, from.c_str());
            connection->Send(m_requestFor(index));
            RawResponse response = connection->Receive();
            outcome.answered = true;
            outcome.head = std::move(response.head);
            outcome.body = std::move(response.body);
            // The server has announced the close, so the next request opens a new connection
            // rather than failing on this one.
            if (outcome.head.find("\r\nConnection: close\r\n") != std::string::npos)
                connection.reset();
        } catch (const std::runtime_error &) {
            connection.reset();
        }
        const std::lock_guard lock(m_mutex);
        ++m_endedInPhase[outcome.phase];
        m_outcomes.push_back(std::move(outcome));
        m_changed.notify_all();
    }
    const std::lock_guard lock(m_mutex);
    ++m_clientsDone;
    m_changed.notify_all();
}
