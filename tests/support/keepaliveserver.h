#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A server on 127.0.0.1 that keeps each connection open for as many requests as its client sends,
// each answered at once with what answerFor makes of its head, every connection on a thread of its
// own. After closeAfter answers on one connection it closes it; 0 keeps every one open.
class KeepAliveServer
{
public:
    using AnswerChooser = std::function<std::string(const std::string &head)>;

    explicit KeepAliveServer(AnswerChooser answerFor, std::size_t closeAfter = 0);
    ~KeepAliveServer();
    KeepAliveServer(const KeepAliveServer &) = delete;
    KeepAliveServer &operator=(const KeepAliveServer &) = delete;

    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const;

    // The request heads that each connection carried, a list a connection, in the order they came.
    std::vector<std::vector<std::string>> HeadsByConnection() const;

private:
    void Accept();
    void Serve(int connection, std::size_t index);

    const AnswerChooser m_answerFor;
    const std::size_t m_closeAfter;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    bool m_stopping = false;
    std::vector<int> m_open;
    std::vector<std::vector<std::string>> m_heads;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};
