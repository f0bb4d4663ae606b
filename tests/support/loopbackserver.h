#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One piece of a canned answer: a pause, then these bytes.
struct AnswerPiece
{
    std::chrono::milliseconds pauseBefore{0};
    std::string bytes;
};

// What the server does once every piece is out.
enum class AfterAnswer {
    Close,
    Hang, // keeps the connection open until the client gives up or the server stops
    // Sends the last piece again and again, each after its pause, until the client gives up or
    // the server stops: an endless or trickling answer.
    RepeatLast,
};

struct CannedAnswer
{
    std::vector<AnswerPiece> pieces;
    AfterAnswer after = AfterAnswer::Close;
};

// An answer sent in one piece, then the connection closed.
CannedAnswer WholeAnswer(std::string bytes);

// A socket bound to 127.0.0.1:port (0: any free port) and listening; the caller closes it. Throws
// std::system_error when it cannot.
int ListenOnLoopback(std::uint16_t port = 0);

// The port that a socket is bound to.
std::uint16_t BoundPort(int socket);

// A TCP server on 127.0.0.1 that gives every connection the same canned answer, one
// connection after the other, and keeps the request head each connection sent.
class LoopbackServer
{
public:
    // Gives each connection the answer that answerFor makes of the request head it sent.
    using AnswerChooser = std::function<CannedAnswer(const std::string &head)>;

    // Port 0 takes any free port. Throws std::system_error when it cannot listen.
    explicit LoopbackServer(CannedAnswer answer, std::uint16_t port = 0);
    explicit LoopbackServer(AnswerChooser answerFor, std::uint16_t port = 0);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    std::uint16_t Port() const { return m_port; }

    // "http://127.0.0.1:<port>", to put a path after.
    std::u16string BaseUrl() const;

    // One entry per accepted connection: the bytes it sent up to and including the empty
    // line that ends a request head (all it sent when it never ended one).
    std::vector<std::string> ReceivedHeads() const;

    // How many connections of a Hang answer the client has closed so far.
    std::size_t ConnectionsClosedByClient() const;

private:
    enum class Wait {
        Ready,
        TimedOut,
        Stopping,
    };

    void Serve();
    void ServeConnection(int connection);
    bool ReadHead(int connection, std::string &head);
    bool SendAnswer(int connection, const CannedAnswer &answer);
    bool SendPiece(int connection, const AnswerPiece &piece);
    void AwaitClientClose(int connection);
    Wait WaitFor(int socket, short events, std::chrono::milliseconds timeout);

    const AnswerChooser m_answerFor;
    int m_listener = -1;
    int m_stopRead = -1;
    int m_stopWrite = -1;
    std::uint16_t m_port = 0;

    mutable std::mutex m_headsMutex;
    std::vector<std::string> m_heads;
    std::size_t m_closedByClient = 0;

    std::thread m_thread;
};

// A loopback port that refuses every connection for as long as this lives: it stays bound, so that
// no server of another test can take it, but nothing listens on it.
class DeadLoopbackPort
{
public:
    DeadLoopbackPort();
    ~DeadLoopbackPort();
    DeadLoopbackPort(const DeadLoopbackPort &) = delete;
    DeadLoopbackPort &operator=(const DeadLoopbackPort &) = delete;

    std::uint16_t Port() const { return m_port; }

    // "http://127.0.0.1:<port>", to put a path after.
    std::u16string BaseUrl() const;

private:
    int m_socket = -1;
    std::uint16_t m_port = 0;
};
