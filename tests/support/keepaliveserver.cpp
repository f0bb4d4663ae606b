#include "keepaliveserver.h"

#include "loopbackserver.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

KeepAliveServer::KeepAliveServer(AnswerChooser answerFor, std::size_t closeAfter)
    : m_answerFor(std::move(answerFor)), m_closeAfter(closeAfter)
{
    m_listener = ListenOnLoopback();
    m_port = BoundPort(m_listener);
    m_acceptor = std::thread([this] { Accept(); });
}

KeepAliveServer::~KeepAliveServer()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Wakes each thread from its accept or recv.
        shutdown(m_listener, SHUT_RDWR);
        for (const int connection : m_open)
            shutdown(connection, SHUT_RDWR);
    }
    m_acceptor.join();
    // The acceptor has ended, so the list can no longer grow. The lock is already released,
    // because each thread takes it to clean up.
    for (std::thread &connection : m_connections)
        connection.join();
    close(m_listener);
}

std::string KeepAliveServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::vector<std::vector<std::string>> KeepAliveServer::HeadsByConnection() const
{
    const std::lock_guard lock(m_mutex);
    return m_heads;
}

void KeepAliveServer::Accept()
{
    for (;;) {
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        const std::lock_guard lock(m_mutex);
        // Tested under the destructor's lock, so a connection accepted during shutdown is closed
        // here instead of starting a thread that nothing would wake.
        if (connection < 0 || m_stopping) {
            if (connection >= 0)
                close(connection);
            return;
        }
        m_open.push_back(connection);
        m_heads.emplace_back();
        m_connections.emplace_back([this, connection, index = m_heads.size() - 1] { Serve(connection, index); });
    }
}

void KeepAliveServer::Serve(int connection, std::size_t index)
{
    constexpr std::string_view HeadEnd = "\r\n\r\n";
    std::string received;
    std::size_t answered = 0;
    for (;;) {
        const std::size_t end = received.find(HeadEnd);
        if (end == std::string::npos) {
            char bytes[4096];
            const ssize_t got = recv(connection, bytes, sizeof bytes, 0);
            if (got <= 0)
                break;
            received.append(bytes, std::size_t(got));
            continue;
        }
        const std::string head = received.substr(0, end + HeadEnd.size());
        received.erase(0, end + HeadEnd.size());
        {
            const std::lock_guard lock(m_mutex);
            m_heads[index].push_back(head);
        }
        // Called without the lock, so the chooser may run on several threads at once.
        const std::string answer = m_answerFor(head);
        if (send(connection, answer.data(), answer.size(), MSG_NOSIGNAL) != ssize_t(answer.size()))
            break;
        if (++answered == m_closeAfter)
            break;
    }
    const std::lock_guard lock(m_mutex);
    // Leaves the list before the descriptor is closed, so the destructor cannot shut down a number
    // the system has reused.
    m_open.erase(std::ranges::find(m_open, connection));
    close(connection);
}
