#pragma once

#include <net/connectionlimits.h>

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <httplib.h>

#include <atomic>
#include <chrono>

namespace kolvar::server {

// What one web connection may hold of the host.
struct WebGuardLimits {
    int threads = 64;           // connections served at once
    int maxQueued = 1024;       // accepted connections waiting for a thread; more are refused
    int perAddress = 16;        // connections one source address may hold, waiting or served
    int requestSeconds = 0;     // from a request's first byte to its last (0: no bound)
    QList<QHostAddress> exempt; // proxies, whose connections stand for many clients
};

// An HTTP server whose connections cannot hold its threads: a source address
// gets its share of connections and no more, a request must be in whole
// within its deadline however steadily its bytes trickle, and connections
// beyond what the threads and the queue take are refused at once. Answers
// 503 to a refused connection. With a certificate it speaks TLS only.
class GuardedServer : public httplib::Server
{
public:
    explicit GuardedServer(WebGuardLimits limits, const QByteArray &certificateFile = {},
                           const QByteArray &keyFile = {});
    ~GuardedServer() override;
    GuardedServer(const GuardedServer &) = delete;
    GuardedServer &operator=(const GuardedServer &) = delete;

    // False when the certificate or key could not be used.
    bool is_valid() const override;
    // After binding: httplib listens with a queue of 5, and connections
    // beyond it wait for the client's SYN to be sent again, a second later.
    void setListenBacklog(int backlog);

    // For a handler on a serving thread, before it reads the body: a caller
    // it trusts (an authenticated upload) gets this long from now for the
    // rest of its request; the time-out between reads stays.
    static void extendRequestDeadline(int seconds);
    // Reads and drops the request's next `bytes`, so that an answer given
    // without the body reaches a client still sending it. False when the
    // connection failed or the deadline passed first.
    static bool discardRequestBody(size_t bytes);

    // Connections refused or cut off since the start, for tests and logs.
    qint64 refusedCount() const { return m_refused.load(); }
    qint64 expiredCount() const { return m_expired.load(); }

private:
    class Pool;
    struct Admitted {
        socket_t fd = INVALID_SOCKET;
        QHostAddress peer;
        bool counted = false; // in the per-address count
    };
    // Called by httplib on the accepting thread for each new connection.
    bool process_and_close_socket(socket_t sock) override;
    void serve(const Admitted &connection);
    void finish(const Admitted &connection);
    bool waitForRequest(socket_t sock, std::chrono::steady_clock::time_point until) const;
    void refuse(socket_t sock, const char *why);

    const WebGuardLimits m_limits;
    const bool m_tlsWanted;
    SSL_CTX *m_tls = nullptr;
    ConnectionLimits m_perAddress;
    Pool *m_pool = nullptr; // while listening
    std::atomic<qint64> m_refused{0};
    std::atomic<qint64> m_expired{0};
    std::atomic<qint64> m_lastReport{0};
};

} // namespace kolvar::server
