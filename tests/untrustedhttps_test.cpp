// An https service whose certificate the system does not trust: both web lookups fail, the request
// never reaches the service, and the failure says what failed; so does https to a plain HTTP port.
#include "locationquery.h"
#include "loopbackserver.h"
#include "publicaddress.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

template <auto Free> struct Deleter
{
    template <typename T> void operator()(T *object) const { Free(object); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
using Context = std::unique_ptr<SSL_CTX, Deleter<SSL_CTX_free>>;
using Session = std::unique_ptr<SSL, Deleter<SSL_free>>;

// A certificate for 127.0.0.1, right in every way but that nobody vouches for it.
Certificate SelfSigned(EVP_PKEY *key)
{
    Certificate certificate(X509_new());
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME *name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(certificate.get(), name);
    X509V3_CTX extensionContext;
    X509V3_set_ctx_nodb(&extensionContext);
    X509V3_set_ctx(&extensionContext, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    X509_EXTENSION *alternativeName =
        X509V3_EXT_conf_nid(nullptr, &extensionContext, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(certificate.get(), alternativeName, -1);
    X509_EXTENSION_free(alternativeName);
    X509_sign(certificate.get(), key, EVP_sha256());
    return certificate;
}

// What one connection to the TLS server came to.
struct TlsConnection
{
    bool spokeTls = false;      // its first byte opened a TLS handshake record
    bool handshakeDone = false; // the client accepted the certificate
    std::string requestBytes;   // what it sent inside TLS
};

// Accepts one connection on 127.0.0.1 and serves it TLS with the self-signed certificate.
class UntrustedTlsServer
{
public:
    UntrustedTlsServer() : m_key(EVP_EC_gen("P-256")), m_certificate(SelfSigned(m_key.get()))
    {
        m_context.reset(SSL_CTX_new(TLS_server_method()));
        SSL_CTX_use_certificate(m_context.get(), m_certificate.get());
        SSL_CTX_use_PrivateKey(m_context.get(), m_key.get());

        m_listener = ListenOnLoopback();
        m_port = BoundPort(m_listener);
        m_thread = std::thread([this] { ServeOne(); });
    }

    ~UntrustedTlsServer()
    {
        shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        close(m_listener);
    }

    std::u16string BaseUrl() const
    {
        const std::string url = "https://127.0.0.1:" + std::to_string(m_port);
        return {url.begin(), url.end()};
    }

    // Waits for the connection to end.
    TlsConnection Connection()
    {
        m_thread.join();
        return m_connection;
    }

private:
    void ServeOne()
    {
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        const timeval bound{5, 0};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        unsigned char first = 0;
        m_connection.spokeTls = recv(connection, &first, 1, MSG_PEEK) == 1 && first == 0x16;

        const Session session(SSL_new(m_context.get()));
        SSL_set_fd(session.get(), connection);
        m_connection.handshakeDone = SSL_accept(session.get()) == 1;
        if (m_connection.handshakeDone) {
            char bytes[4096];
            for (int got; (got = SSL_read(session.get(), bytes, sizeof bytes)) > 0;)
                m_connection.requestBytes.append(bytes, static_cast<std::size_t>(got));
        }
        close(connection);
    }

    Key m_key;
    Certificate m_certificate;
    Context m_context;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    TlsConnection m_connection;
};

const lookups::RequestLimits QuickLimits{2000ms, 5000ms};

TEST(UntrustedHttpsService, LocationQueryFailsBeforeAnyRequest)
{
    UntrustedTlsServer server;
    const lookups::LocationLookup found = lookups::LookUpLocation(server.BaseUrl(), u"202.96.128.86", QuickLimits);
    ASSERT_FALSE(found);
    EXPECT_TRUE(std::holds_alternative<lookups::FailedRequest>(found.Error()));
    const TlsConnection connection = server.Connection();
    EXPECT_TRUE(connection.spokeTls);
    EXPECT_FALSE(connection.handshakeDone);
    EXPECT_EQ(connection.requestBytes, "");
}

TEST(UntrustedHttpsService, PublicAddressLookupFailsBeforeAnyRequest)
{
    UntrustedTlsServer server;
    lookups::RequestLimits limits = lookups::EchoRequestLimits;
    limits.connectTimeout = QuickLimits.connectTimeout;
    limits.totalTimeout = QuickLimits.totalTimeout;
    EXPECT_EQ(lookups::FetchPublicAddress(server.BaseUrl(), {2017, 1, 1, 0, 0, 0}, limits), std::nullopt);
    const TlsConnection connection = server.Connection();
    EXPECT_TRUE(connection.spokeTls);
    EXPECT_FALSE(connection.handshakeDone);
    EXPECT_EQ(connection.requestBytes, "");
}

// What a terminal user reads of it: the certificate, not the network, is what failed.
TEST(UntrustedHttpsService, SaysTheCertificateIsNotTrusted)
{
    UntrustedTlsServer server;
    const auto answer = lookups::FetchText(server.BaseUrl() + u"/ip.asp", "test", QuickLimits);
    ASSERT_FALSE(answer);
    EXPECT_EQ(lookups::Describe(answer.Error()), "no secure connection: the service's certificate is not trusted");
}

// A port that speaks plain HTTP, as a web server does to whatever it gets: the first bytes of a TLS
// handshake are a bad request to it, answered at once, and the connection closed.
class PlainHttpPort
{
public:
    PlainHttpPort()
    {
        m_listener = ListenOnLoopback();
        m_port = BoundPort(m_listener);
        m_thread = std::thread([this] {
            const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            char bytes[512];
            if (recv(connection, bytes, sizeof bytes, 0) > 0) {
                const std::string_view answer = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
                send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            close(connection);
        });
    }
    ~PlainHttpPort()
    {
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
    }
    PlainHttpPort(const PlainHttpPort &) = delete;
    PlainHttpPort &operator=(const PlainHttpPort &) = delete;

    std::u16string HttpsUrl() const
    {
        const std::string url = "https://127.0.0.1:" + std::to_string(m_port) + "/ip.asp";
        return {url.begin(), url.end()};
    }

private:
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

TEST(HttpsToPlainHttpPort, SaysTheTlsHandshakeFailed)
{
    const PlainHttpPort port;
    const auto answer = lookups::FetchText(port.HttpsUrl(), "test", QuickLimits);
    ASSERT_FALSE(answer);
    EXPECT_EQ(lookups::Describe(answer.Error()),
              "no secure connection: the TLS handshake failed (does the service speak https on that port?)");
}

} // namespace
