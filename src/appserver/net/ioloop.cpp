#include "ioloop.h"

#include "calldispatcher.h"
#include "connectionlimits.h"
#include "frontlog.h"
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
        m_limits.release(conn->peer);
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
    if (m_draining || !socket->setSocketDescriptor(descriptor)) {
        if (socket->socketDescriptor() == -1)
            ::close(int(descriptor));
        delete socket;
        m_limits.release(peer);
        m_open.fetch_sub(1);
        checkDrained();
        return;
    }
    socket->setReadBufferSize(SocketReadBuffer);
    auto *conn = new Connection(m_options.maxFrameBytes);
    conn->serial = m_nextSerial++;
    conn->socket = socket;
    conn->peer = peer;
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
    const QByteArray bytes = conn->socket->readAll();
    if (!bytes.isEmpty()) {
        conn->frames.append(bytes);
        if (!accountBuffered(conn)) {
            failAndClose(conn, QStringLiteral("Sunucu meşgul, lütfen tekrar deneyiniz"));
            return;
        }
    }
    processFrames(conn);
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
    const QHostAddress peer = conn->socket->peerAddress();
    const CallDispatcher &dispatcher = m_dispatcher;
    m_pool.post([this, serial, peer, &dispatcher, payload = std::move(payload)] {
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
    conn->socket->write(frame);
    conn->idleDeadline = QDeadlineTimer(m_options.idleTimeoutMs);
    if (closeAfter || m_draining) {
        closeWhenWritten(conn);
        return;
    }
    readInput(conn);
}

void IoLoop::failAndClose(Connection *conn, const QString &message)
{
    qCWarning(lcFront).noquote() << "closing connection from" << conn->socket->peerAddress().toString() << ":"
                                 << message;
    conn->socket->write(encodeFrame(encodeError(std::nullopt, QStringLiteral("EServerError"), message)));
    closeWhenWritten(conn);
}

void IoLoop::closeWhenWritten(Connection *conn)
{
    if (conn->closing)
        return;
    conn->closing = true;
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
    m_limits.release(conn->peer);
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
            qCInfo(lcFront).noquote()
                << "idle connection from" << conn->socket->peerAddress().toString() << "closed";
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
