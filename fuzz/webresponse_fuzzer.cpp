// Plays any byte stream to the web request as the server's whole answer, followed by the end of the
// connection: status line, headers, chunks, the body limit and the decoding all see it. The server
// runs on 127.0.0.1 for the whole run and takes one connection per input: the tests' LoopbackServer,
// started for each input with a thread of its own, made the run six times slower. A socket pair
// filled in advance would need no server, but the libcurl of Debian 12 (7.88) connects a socket
// that it is handed even when told that it is connected already.
#include "webrequest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Far longer than any answer here takes; only a request that would hang runs into it.
constexpr int ServerWaitMs = 5000;

class ReplayServer
{
public:
    ReplayServer()
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            listen(m_listener, 1) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            std::abort();
        const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        m_url.assign(url.begin(), url.end());
        std::thread(&ReplayServer::Serve, this).detach(); // serves until the fuzzer ends
    }

    const std::u16string &BaseUrl() const { return m_url; }

    // The next connection gets answer, which must stay as it is until AwaitServed() returns.
    void Offer(std::string_view answer)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_answer = answer;
            m_offered = true;
        }
        m_changed.notify_all();
    }

    // Returns once the connection that got the offered answer is over.
    void AwaitServed()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_offered; });
    }

private:
    void Serve()
    {
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_offered; });
            const std::string_view answer = m_answer;
            lock.unlock();
            if (Ready(m_listener)) {
                const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    Answer(connection, answer);
                    close(connection);
                }
            }
            lock.lock();
            m_offered = false;
            lock.unlock();
            m_changed.notify_all();
        }
    }

    // Sends the answer and its end, then reads what the client sends until it closes, so that
    // nothing unread makes the close a reset that could cut the answer short.
    static void Answer(int connection, std::string_view answer)
    {
        while (!answer.empty()) {
            const ssize_t sent = send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            answer.remove_prefix(static_cast<std::size_t>(sent));
        }
        shutdown(connection, SHUT_WR);
        std::array<char, 4096> buffer{};
        while (Ready(connection) && recv(connection, buffer.data(), buffer.size(), 0) > 0) {
        }
    }

    static bool Ready(int socket)
    {
        pollfd watched{socket, POLLIN, 0};
        return poll(&watched, 1, ServerWaitMs) == 1;
    }

    int m_listener = -1;
    std::u16string m_url;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string_view m_answer;
    bool m_offered = false;
};

ReplayServer *server = nullptr;

// The first two input bytes choose the body limit, so that answers reach it and pass it.
constexpr std::size_t LimitBytes = 2;

std::optional<std::u16string> Replay(std::string_view answer, std::size_t maxBodyBytes)
{
    server->Offer(answer);
    std::optional<std::u16string> text =
        lookups::TextOf(lookups::FetchText(server->BaseUrl() + u"/service/getIpInfo.php?ip=192.0.2.7",
                                           lookups::BrowserUserAgent, {1000ms, 2000ms, maxBodyBytes}));
    server->AwaitServed();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    server = new ReplayServer;
    // Makes sure that the answers really reach the request; otherwise the fuzzer would try nothing.
    if (Replay("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 16) != u"ok")
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < LimitBytes)
        return 0;
    const std::size_t maxBodyBytes = std::size_t{data[0]} << 8 | data[1];
    Replay({reinterpret_cast<const char *>(data) + LimitBytes, size - LimitBytes}, maxBodyBytes);
    return 0;
}
