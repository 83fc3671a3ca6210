#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace kolvar::server {

// The server's certificate and key, loaded once and shared by every
// connection of every I/O loop. One context for all connections is what lets
// a client resume its session on a later connection without a full
// handshake (the context holds the ticket key).
class TlsContext
{
public:
    // Loads a PEM certificate chain and its private key; nullptr and *error
    // when either cannot be read or they do not belong together.
    static std::shared_ptr<TlsContext> load(const QString &certificateFile, const QString &keyFile,
                                            QString *error);
    ~TlsContext();
    TlsContext(const TlsContext &) = delete;
    TlsContext &operator=(const TlsContext &) = delete;

    SSL_CTX *handle() const { return m_ctx; }

private:
    explicit TlsContext(SSL_CTX *ctx) : m_ctx(ctx) {}
    SSL_CTX *m_ctx;
};

// The server side of one TLS connection over memory buffers: the I/O loop
// passes what the socket delivered to receive() and writes what
// takeOutgoing() gives back, so TLS fits the loop without blocking calls.
// Used by one thread.
class TlsChannel
{
public:
    explicit TlsChannel(const std::shared_ptr<TlsContext> &context);
    ~TlsChannel();
    TlsChannel(const TlsChannel &) = delete;
    TlsChannel &operator=(const TlsChannel &) = delete;

    // Feeds bytes from the network; the application data they complete is
    // appended to *plain. False on a handshake or record fault
    // (errorString()), after which the connection is useless.
    bool receive(QByteArrayView cipher, QByteArray *plain);
    // Encrypts application data; false before the handshake has finished.
    bool send(QByteArrayView plain);
    // Tells the peer we are done (close_notify).
    void shutdown();
    // Bytes to write to the socket: handshake messages, records, alerts.
    QByteArray takeOutgoing();

    bool isEstablished() const;
    bool hasReceived() const { return m_received; }
    bool peerClosed() const { return m_peerClosed; }
    bool resumed() const;
    QString errorString() const { return m_error; }

private:
    std::shared_ptr<TlsContext> m_context;
    SSL *m_ssl = nullptr;
    bool m_received = false;
    bool m_peerClosed = false;
    QString m_error;
};

} // namespace kolvar::server
