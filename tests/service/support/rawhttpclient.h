#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// One response as it came over the socket.
struct RawResponse
{
    std::string head; // status line and fields, up to and including the empty line
    std::string body; // as many bytes as its Content-Length says
};

// A plain TCP connection to 127.0.0.1, or to ::1 from an IPv6 address, that sends bytes as they are and reads responses
// framed by Content-Length, so that a test sees exactly what crossed the socket.
class RawHttpClient
{
public:
    // Connects at once from the loopback address from (any of 127.0.0.0/8, so that a test can be
    // several clients, or ::1); throws std::runtime_error when it cannot.
    explicit RawHttpClient(std::uint16_t port, const char *from = "127.0.0.1");
    ~RawHttpClient();
    RawHttpClient(const RawHttpClient &) = delete;
    RawHttpClient &operator=(const RawHttpClient &) = delete;

    void Send(std::string_view bytes);
    // The next response; throws std::runtime_error when the connection ends or stalls first.
    // The answer to a HEAD has no body whatever its Content-Length says: bodyless leaves it out.
    RawResponse Receive(bool bodyless = false);
    // Whether the server closed (or reset) the connection with nothing more to say.
    bool Closed();
    // Ends the connection with a reset, as a client that crashed or a middlebox may; nothing may
    // be sent or received after it.
    void Reset();

private:
    bool ReadMore();

    int m_socket = -1;
    std::string m_received;
};

// A request under way on port: a connection that the server has surely accepted, since a health
// probe was answered on it first, and that has then sent firstLine (with its CRLF) and no more of
// the head, for a test to finish when it chooses.
std::unique_ptr<RawHttpClient> RequestUnderWay(std::uint16_t port, std::string_view firstLine);
