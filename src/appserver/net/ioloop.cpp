#include "ioloop.h"

#include "calldispatcher.h"
#include "connectionlimits.h"
#include "frontlog.h"
#include "proxyheader.h"
#include "tlschannel.h"
#include "workerpool.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

namespace kolvar::server {

namespace {

// How long a closing connection may take to read our last answer and hang up.
constexpr int LingerMs = 2000;
// What a socket may hold while its call runs; beyond it the kernel pushes back.
constexpr qint64 SocketReadBuffer = 256 * 1024;

// KOLVAR_DUMP_FRAMES=<folder> writes every request and its answer there, as
// they crossed the wire: recordings of real traffic for the fuzz corpus.
void dumpExchange(const QByteArray &request, const QByteArray &response)
{
    static const QString folder = qEnvironmentVariable("KOLVAR_DUMP_FRAMES");
    if (folder.isEmpty())
        return;
    static std::atomic<int> counter{0};
    const QString stem =
        QStringLiteral("%1/%2-%3-").arg(folder).arg(QCoreApplication::applicationPid()).arg(++counter);
    for (const auto &[suffix, bytes] : {std::pair{"request", &request}, std::pair{"response", &response}}) {
        QFile file(stem + QLatin1StringView(suffix));
        if (file.open(QIODevice::WriteOnly))
            file.write(*bytes);
    }
}

} // namespace

IoLoop::Connection::Connection(qint64 maxFrame) : frames(maxFrame) {}
IoLoop::Connection::~Connection() = default;

IoLoop::IoLoop(const FrontOptions &options, WorkerPool &pool, const CallDispatcher &dispatcher,
               ConnectionLimits &limits, std::atomic<int> &openConnections)
    : m_options(options), m_pool(pool), m_dispatcher(dispatcher), m_limits(limits), m_open(openConnections)
{
    m_sweep.setParent(this);
    m_sweep.setInterval(qBound(50, qMin(options.idleTimeoutMs, options.frameTimeoutMs) / 4, 1000));
    connect(&m_sweep, &QTimer::timeout, this, &IoLoop::sweepIdle);
}

IoLoop::~IoLoop()
{
    for (Connection *conn : std::as_const(m_connections)) {
        m_limits.release(conn->socketPeer);
        m_limits.unreserve(conn->reserved);
        delete conn->socket;
        delete conn;
        m_open.fetch_sub(1);
    }
}

void IoLoop::adopt(qintptr descriptor, const QHostAddress &peer)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_sweep.isActive())
        m_sweep.start();
    auto *socket = new QTcpSocket(this);
    // No peer address: the client has already reset the connection (a
    // balancer's health check does), and there is nobody to answer.
    if (m_draining || !socket->setSocketDescriptor(descriptor) || socket->peerAddress().isNull()) {
        if (socket->socketDescriptor() == -1)
            ::close(int(descriptor));
        delete socket;
        m_limits.release(peer);
        m_open.fetch_sub(1);
        checkDrained();
        return;
    }
    socket->setReadBufferSize(SocketReadBuffer);
    // An answer often follows other small writes (TLS tickets, a handshake);
    // Nagle's algorithm would hold it until the client's delayed ACK.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto *conn = new Connection(m_options.maxFrameBytes);
    conn->serial = m_nextSerial++;
    conn->socket = socket;
    conn->peer = peer;
    conn->socketPeer = peer;
    conn->proxyHeaderPossible = m_options.isTrustedProxy(conn->peer);
    if (m_options.tls)
        conn->tls = std::make_unique<TlsChannel>(m_options.tls);
    conn->idleDeadline = QDeadlineTimer(m_options.idleTimeoutMs);
    m_connections.insert(conn->serial, conn);

    connect(socket, &QTcpSocket::readyRead, this, [this, conn] { readInput(conn); });
    connect(socket, &QTcpSocket::disconnected, this, [this, conn] { drop(conn); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, conn](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            qCDebug(lcFront) << "socket error" << conn->socket->errorString();
        drop(conn);
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [conn] {
        if (conn->closing && !conn->shutDown && conn->socket->bytesToWrite() == 0) {
            // Half-close and keep reading: closing with unread input would
            // reset the connection and could destroy our last answer.
            ::shutdown(int(conn->socket->socketDescriptor()), SHUT_WR);
            conn->shutDown = true;
        }
    });
    readInput(conn);
}

void IoLoop::readInput(Connection *conn)
{
    if (conn->closing) {
        conn->socket->skip(conn->socket->bytesAvailable());
        return;
    }
    if (conn->busy)
        return; // stays in the socket until the running call has answered
    QByteArray bytes = conn->socket->readAll();
    if (conn->proxyHeaderPossible && !takeProxyHeader(conn, &bytes))
        return;
    if (conn->tls && !conn->tls->hasReceived() && !bytes.isEmpty() && bytes.at(0) != '\x16') {
        // Not a TLS hello: most likely a client without TLS, which can read
        // a plain answer saying what is wrong.
        qCWarning(lcFront).noquote() << "connection from" << conn->peer.toString() << "without TLS";
        conn->tls.reset();
        conn->socket->write(
            encodeFrame(encodeError(std::nullopt, QStringLiteral("EServerError"),
                                    QStringLiteral("Sunucu yalnız TLS ile bağlantı kabul ediyor"))));
        closeWhenWritten(conn);
        return;
    }
    if (conn->tls) {
        QByteArray plain;
        const bool wasEstablished = conn->tls->isEstablished();
        const bool ok = conn->tls->receive(bytes, &plain);
        flushTls(conn);
        if (!ok) {
            qCWarning(lcFront).noquote()
                << "TLS with" << conn->peer.toString() << "failed:" << conn->tls->errorString();
            drop(conn);
            return;
        }
        if (!wasEstablished && conn->tls->isEstablished())
            qCDebug(lcFront).noquote() << "TLS with" << conn->peer.toString()
                                       << (conn->tls->resumed() ? "resumed" : "full handshake");
        bytes = std::move(plain);
    }
    if (!bytes.isEmpty()) {
        conn->frames.append(bytes);
        if (!accountBuffered(conn)) {
            failAndClose(conn, QStringLiteral("Sunucu meşgul, lütfen tekrar deneyiniz"));
            return;
        }
    }
    processFrames(conn);
}

bool IoLoop::takeProxyHeader(Connection *conn, QByteArray *bytes)
{
    conn->headerBytes += *bytes;
    bytes->clear();
    const ProxyHeader header = parseProxyHeader(conn->headerBytes);
    switch (header.status) {
    case ProxyHeader::Incomplete: return true;
    case ProxyHeader::Invalid:
        qCWarning(lcFront).noquote() << "malformed PROXY header from" << conn->peer.toString() << ":"
                                     << header.error;
        drop(conn);
        return false;
    case ProxyHeader::Complete:
        if (!header.source.isNull())
            conn->peer = header.source;
        break;
    case ProxyHeader::Absent: break; // the balancer's host talking to us directly
    }
    *bytes = conn->headerBytes.mid(header.length);
    conn->headerBytes.clear();
    conn->proxyHeaderPossible = false;
    return true;
}

void IoLoop::send(Connection *conn, const QByteArray &bytes)
{
    if (!conn->tls) {
        conn->socket->write(bytes);
        return;
    }
    if (conn->tls->send(bytes))
        flushTls(conn);
}

void IoLoop::flushTls(Connection *conn)
{
    const QByteArray out = conn->tls->takeOutgoing();
    if (!out.isEmpty())
        conn->socket->write(out);
}

bool IoLoop::accountBuffered(Connection *conn)
{
    const qint64 held = conn->frames.bufferedBytes();
    const qint64 more = held - conn->reserved;
    if (more > 0 && !m_limits.reserve(more))
        return false;
    if (more < 0)
        m_limits.unreserve(-more);
    conn->reserved = held;
    return true;
}

void IoLoop::processFrames(Connection *conn)
{
    if (conn->busy || conn->closing)
        return;
    std::optional<QByteArray> frame = conn->frames.next();
    if (frame) {
        conn->frameStarted = false;
        accountBuffered(conn); // less than before: always fits
        startCall(conn, std::move(*frame));
    } else if (conn->frames.hasError()) {
        failAndClose(conn, conn->frames.errorString());
        return;
    }
    if (!conn->busy && !conn->frameStarted && conn->frames.hasPartialFrame()) {
        conn->frameStarted = true;
        conn->frameDeadline = QDeadlineTimer(m_options.frameTimeoutMs);
    }
}

void IoLoop::startCall(Connection *conn, QByteArray payload)
{
    if (m_draining) {
        failAndClose(conn, QStringLiteral("Sunucu kapanıyor"));
        return;
    }
    conn->busy = true;
    const quint64 serial = conn->serial;
    const QHostAddress peer = conn->peer;
    const CallDispatcher &dispatcher = m_dispatcher;
    m_pool.post([this, serial, peer, &dispatcher, gone = conn->gone, payload = std::move(payload)] {
        // A client that hung up while its call waited for a worker (one that
        // timed out in a queue of sign-ins) must not keep the workers from
        // the clients that still wait.
        if (gone->load())
            return;
        CallDispatcher::Reply reply = dispatcher.handle(payload, peer);
        dumpExchange(payload, reply.json);
        QByteArray frame = encodeFrame(reply.json);
        const bool closeAfter = reply.closeAfter;
        // The loop outlives the pool, so it is still there to take the answer;
        // the connection may not be, which deliver() checks.
        QMetaObject::invokeMethod(
            this,
            [this, serial, frame = std::move(frame), closeAfter] { deliver(serial, frame, closeAfter); },
            Qt::QueuedConnection);
    });
}

void IoLoop::deliver(quint64 serial, const QByteArray &frame, bool closeAfter)
{
    Q_ASSERT(QThread::currentThread() == thread());
    Connection *conn = m_connections.value(serial);
    if (!conn)
        return; // the client left while its call ran
    conn->busy = false;
    conn->frameStarted = false; // the clock of a frame sent meanwhile starts now
    send(conn, frame);
    conn->idleDeadline = QDeadlineTimer(m_options.idleTimeoutMs);
    if (closeAfter || m_draining) {
        closeWhenWritten(conn);
        return;
    }
    readInput(conn);
}

void IoLoop::failAndClose(Connection *conn, const QString &message)
{
    qCWarning(lcFront).noquote() << "closing connection from" << conn->peer.toString() << ":" << message;
    send(conn, encodeFrame(encodeError(std::nullopt, QStringLiteral("EServerError"), message)));
    closeWhenWritten(conn);
}

void IoLoop::closeWhenWritten(Connection *conn)
{
    if (conn->closing)
        return;
    conn->closing = true;
    if (conn->tls) {
        conn->tls->shutdown();
        flushTls(conn);
    }
    conn->frames.reset();
    accountBuffered(conn);
    conn->idleDeadline = QDeadlineTimer(LingerMs);
    if (conn->socket->bytesToWrite() == 0) {
        ::shutdown(int(conn->socket->socketDescriptor()), SHUT_WR);
        conn->shutDown = true;
    }
    conn->socket->skip(conn->socket->bytesAvailable());
}

void IoLoop::drop(Connection *conn)
{
    if (m_connections.value(conn->serial) != conn)
        return; // already gone
    m_connections.remove(conn->serial);
    conn->gone->store(true);
    m_limits.release(conn->socketPeer);
    m_limits.unreserve(conn->reserved);
    conn->socket->disconnect(this);
    conn->socket->abort();
    conn->socket->deleteLater(); // may be inside one of its own signals
    delete conn;
    m_open.fetch_sub(1);
    checkDrained();
}

void IoLoop::sweepIdle()
{
    QList<Connection *> expired, slow;
    for (Connection *conn : std::as_const(m_connections)) {
        if (conn->busy)
            continue;
        if (conn->idleDeadline.hasExpired())
            expired.append(conn);
        else if (!conn->closing && conn->frameStarted && conn->frameDeadline.hasExpired())
            slow.append(conn);
    }
    for (Connection *conn : std::as_const(slow))
        failAndClose(conn, QStringLiteral("frame not complete after %1 ms").arg(m_options.frameTimeoutMs));
    for (Connection *conn : std::as_const(expired)) {
        if (conn->closing) {
            drop(conn);
        } else {
            qCInfo(lcFront).noquote() << "idle connection from" << conn->peer.toString() << "closed";
            closeWhenWritten(conn);
        }
    }
}

void IoLoop::beginDrain()
{
    m_draining = true;
    const QList<Connection *> all = m_connections.values();
    for (Connection *conn : all) {
        if (!conn->busy)
            closeWhenWritten(conn);
    }
    checkDrained();
}

void IoLoop::closeAll()
{
    m_sweep.stop(); // the loop is deleted from another thread once this one ends
    const QList<Connection *> all = m_connections.values();
    for (Connection *conn : all)
        drop(conn);
}

void IoLoop::checkDrained()
{
    if (m_draining && m_connections.isEmpty() && !m_drainedSent) {
        m_drainedSent = true;
        emit drained();
    }
}

} // namespace kolvar::server
