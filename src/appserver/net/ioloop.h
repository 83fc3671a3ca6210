#pragma once

#include "frontoptions.h"

#include <wire/frame.h>

#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <memory>

namespace kolvar::server {

class CallDispatcher;
class TlsChannel;
class ConnectionLimits;
class WorkerPool;

// One event loop thread's share of the connections: accepts them from the
// listening socket all loops share, reads frames, decodes requests, hands
// calls to the worker pool (or answers a quick one itself) and writes the
// responses back. Everything here runs in the loop's own thread, on plain
// descriptors: a connection costs a handful of system calls, no more.
class IoLoop : public QObject
{
    Q_OBJECT
public:
    IoLoop(const FrontOptions &options, WorkerPool &pool, const CallDispatcher &dispatcher,
           ConnectionLimits &limits, std::atomic<int> &openConnections);
    ~IoLoop() override;

    // Takes connections from listener (non-blocking, shared with the other
    // loops) until stopAccepting(); both are called in the loop's thread.
    Q_INVOKABLE void startAccepting(qintptr listener);
    Q_INVOKABLE void stopAccepting();
    // Stop taking requests: idle connections close now, busy ones after
    // their response is written. drained() follows once none are left.
    Q_INVOKABLE void beginDrain();
    Q_INVOKABLE void closeAll();

signals:
    void drained();

private:
    struct Connection {
        quint64 serial = 0;
        int fd = -1;
        QSocketNotifier *readable = nullptr;
        QSocketNotifier *writable = nullptr; // while output waits for room in the socket
        QByteArray output;                   // not yet taken by the socket
        QByteArray held;                     // read while a call ran, not yet decoded
        QHostAddress peer;                   // the client: the socket's peer or what a trusted balancer says
        QHostAddress socketPeer;             // whom the per-address limit counted
        bool proxyHeaderPossible = false;    // from a trusted balancer, nothing read yet
        QByteArray headerBytes;              // the start of a PROXY header, until complete
        std::unique_ptr<TlsChannel> tls;
        FrameDecoder frames;
        QDeadlineTimer idleDeadline;
        QDeadlineTimer frameDeadline; // running while a frame is partly in
        bool frameStarted = false;
        qint64 reserved = 0;   // bytes of the shared budget this connection holds
        bool busy = false;     // a call is on a worker
        bool closing = false;  // no more requests; close once written
        bool shutDown = false; // our side is closed, waiting for the peer's
        bool peerGone = false; // the peer has closed; the rest of the output, then drop
        // Set when the connection is dropped: a call still queued for a
        // worker is then not run, since nobody waits for its answer.
        std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>(false);
        explicit Connection(qint64 maxFrame);
        ~Connection();
    };

    void acceptPending();
    void adopt(int fd, const QHostAddress &peer);
    enum class Received { More, End, Failed };
    // Appends what the socket holds to *bytes, up to limit bytes.
    Received receive(Connection *conn, QByteArray *bytes, qsizetype limit);
    void readInput(Connection *conn);
    void writeWaiting(Connection *conn);
    // Strips a balancer's PROXY header off the first bytes; false when the
    // connection was dropped for a malformed one.
    bool takeProxyHeader(Connection *conn, QByteArray *bytes);
    void send(Connection *conn, const QByteArray &bytes);
    void flushTls(Connection *conn);
    void writeOut(Connection *conn, const QByteArray &bytes);
    bool accountBuffered(Connection *conn);
    void processFrames(Connection *conn);
    void startCall(Connection *conn, QByteArray payload);
    void deliver(quint64 serial, const QByteArray &frame, bool closeAfter);
    void answer(Connection *conn, const QByteArray &frame, bool closeAfter);
    void failAndClose(Connection *conn, const QString &message);
    void closeWhenWritten(Connection *conn);
    void drop(Connection *conn);
    void dropLater(Connection *conn);
    QSocketNotifier *takeNotifier(int fd, QSocketNotifier::Type type);
    void giveBack(QSocketNotifier *notifier);
    void peerEnded(Connection *conn);
    void sweepIdle();
    void checkDrained();

    const FrontOptions &m_options;
    WorkerPool &m_pool;
    const CallDispatcher &m_dispatcher;
    ConnectionLimits &m_limits;
    std::atomic<int> &m_open;
    QHash<quint64, Connection *> m_connections;
    int m_listener = -1;
    QSocketNotifier *m_accepting = nullptr;
    QList<QSocketNotifier *> m_spareNotifiers[2]; // read, write
    quint64 m_nextSerial = 1;
    QTimer m_sweep;
    bool m_draining = false;
    bool m_drainedSent = false;
};

} // namespace kolvar::server
