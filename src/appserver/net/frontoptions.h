#pragma once

#include <QHostAddress>
#include <QList>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace kolvar::server {

class TlsContext;

struct FrontOptions {
    QHostAddress address = QHostAddress::Any;
    quint16 port = 9090;
    qint64 maxFrameBytes = 64ll * 1024 * 1024;
    int idleTimeoutMs = 60'000;
    // A frame, once its first byte is in, must be complete within this
    // time, however steadily its bytes trickle in.
    int frameTimeoutMs = 30'000;
    int maxConnections = 1000;
    int maxConnectionsPerAddress = 256;
    // Bytes all connections together may hold for frames not yet complete.
    qint64 maxBufferedBytes = 256ll * 1024 * 1024;
    int workers = 0;                 // 0: twice the ideal thread count, at least 4
    int ioThreads = 0;               // 0: the ideal thread count, at least 1
    int stopGraceMs = 30'000;        // how long a stop waits for running calls
    int callDelayMs = 0;             // added before every call, to try clients' patience
    std::shared_ptr<TlsContext> tls; // set: every connection speaks TLS
    // Load balancers whose PROXY protocol header is believed: the address it
    // carries stands for the client in sign-in limits and logs.
    QList<QHostAddress> trustedProxies;

    // Run in every worker thread before its first and after its last call.
    std::function<void()> onWorkerStart;
    std::function<void()> onWorkerStop;

    int effectiveWorkers() const;
    int effectiveIoThreads() const;
    bool isTrustedProxy(const QHostAddress &peer) const;
};

} // namespace kolvar::server
