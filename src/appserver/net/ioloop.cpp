#include "ioloop.h"

#include "calldispatcher.h"
#include "connectionlimits.h"
#include "frontlog.h"
#include "proxyheader.h"
#include "tlschannel.h"
#include "workerpool.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace kolvar::server {

namespace {

// How long a closing connection may take to read our last answer and hang up.
constexpr int LingerMs = 2000;
// What a connection may have read while its call runs; beyond it the kernel
// pushes back.
constexpr qsizetype SocketReadBuffer = 256 * 1024;
// Read from one connection in one pass of the loop, so others get their turn.
constexpr qsizetype ReadPerPass = 256 * 1024;
// Connections accepted in one pass of the loop. Few, so the hang-ups of the
// connections answered last pass are seen before many more come in: until
// then they still count against their address's share.
constexpr int AcceptPerPass = 8;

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
        delete conn->readable;
        delete conn->writable;
        ::close(conn->fd);
        delete conn;
        m_open.fetch_sub(1);
    }
}

void IoLoop::startAccepting(qintptr listener)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_listener = int(listener);
    m_accepting = new QSocketNotifier(listener, QSocketNotifier::Read, this);
    connect(m_accepting, &QSocketNotifier::activated, this, &IoLoop::acceptPending);
    m_sweep.start();
}

void IoLoop::stopAccepting()
{
    if (!m_accepting)
        return;
    m_accepting->setEnabled(false);
    m_accepting->deleteLater();
    m_accepting = nullptr;
    m_listener = -1;
}

void IoLoop::acceptPending()
{
    // Every loop watches the one listening socket; whichever wakes first
    // takes what is there, the others find nothing.
    for (int i = 0; i < AcceptPerPass && m_accepting; ++i) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(m_listener, reinterpret_cast<sockaddr *>(&address), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the socket stays readable, so pause
                // rather than spin until connections close.
                qCWarning(lcFront) << "cannot accept connections:" << qt_error_string(errno);
                m_accepting->setEnabled(false);
                QTimer::singleShot(100, this, [this] {
                    if (m_accepting)
                        m_accepting->setEnabled(true);
                });
            }
            return;
        }
        QHostAddress peer;
        peer.setAddress(reinterpret_cast<const sockaddr *>(&address));
        if (m_draining || m_open.fetch_add(1) >= m_options.maxConnections) {
            if (!m_draining)
                m_open.fetch_sub(1);
            ::close(fd);
            m_limits.countRefused(ConnectionLimits::OverTotal);
            continue;
        }
        if (!m_limits.admit(peer)) {
            m_open.fetch_sub(1);
            ::close(fd);
            m_limits.countRefused(ConnectionLimits::OverPerAddress);
            continue;
        }
        adopt(fd, peer);
    }
}

void IoLoop::adopt(int fd, const QHostAddress &peer)
{
    // Nagle's algorithm is off on the listening socket, and so on this one:
    // an answer often follows other small writes (TLS tickets, a handshake)
    // and would wait for the client's delayed ACK.
    auto *conn = new Connection(m_options.maxFrameBytes);
    conn->serial = m_nextSerial++;
    conn->fd = fd;
    conn->peer = peer;
    conn->socketPeer = peer;
    conn->proxyHeaderPossible = m_options.isTrustedProxy(conn->peer);
    if (m_options.tls)
        conn->tls = std::make_unique<TlsChannel>(m_options.tls);
    conn->idleDeadline = QDeadlineTimer(m_options.idleTimeoutMs);
    m_connections.insert(conn->serial, conn);
    conn->readable = takeNotifier(fd, QSocketNotifier::Read);
    connect(conn->readable, &QSocketNotifier::activated, this, [this, conn] { readInput(conn); });
    readInput(conn); // the request often came with the connection
}

IoLoop::Received IoLoop::receive(Connection *conn, QByteArray *bytes, qsizetype limit)
{
    char chunk[16384];
    while (limit > 0) {
        const ssize_t n = ::recv(conn->fd, chunk, size_t(qMin<qsizetype>(limit, sizeof chunk)), 0);
        if (n > 0) {
            bytes->append(chunk, qsizetype(n));
            limit -= n;
            if (size_t(n) < sizeof chunk)
                return Received::More; // the socket is empty: no need to ask again
            continue;
        }
        if (n == 0)
            return Received::End;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Received::More;
        if (errno != ECONNRESET)
            qCDebug(lcFront) << "socket error" << qt_error_string(errno);
        return Received::Failed;
    }
    return Received::More;
}

void IoLoop::readInput(Connection *conn)
{
    if (conn->closing) {
        QByteArray ignored;
        if (receive(conn, &ignored, ReadPerPass) != Received::More)
            drop(conn);
        return;
    }
    if (conn->busy) {
        // Kept until the running call has answered, up to a limit; beyond
        // it the socket keeps the rest. A client that leaves is noticed.
        const Received r = receive(conn, &conn->held, SocketReadBuffer - conn->held.size());
        if (r != Received::More)
            drop(conn);
        else if (conn->held.size() >= SocketReadBuffer)
            conn->readable->setEnabled(false);
        return;
    }
    conn->readable->setEnabled(true);
    QByteArray bytes = std::exchange(conn->held, QByteArray());
    const Received r = receive(conn, &bytes, ReadPerPass);
    if (r == Received::Failed) {
        drop(conn);
        return;
    }
    // The client has sent all it will: answer what came, then let it go.
    const bool ended = r == Received::End;
    if (ended)
        conn->readable->setEnabled(false);
    if (conn->proxyHeaderPossible && !takeProxyHeader(conn, &bytes))
        return;
    if (conn->tls && !conn->tls->hasReceived() && !bytes.isEmpty() && bytes.at(0) != '\x16') {
        // Not a TLS hello: most likely a client without TLS, which can read
        // a plain answer saying what is wrong.
        qCWarning(lcFront).noquote() << "connection from" << conn->peer.toString() << "without TLS";
        conn->tls.reset();
        writeOut(conn,
                 encodeFrame(encodeError(std::nullopt, QStringLiteral("EServerError"),
                                         QStringLiteral("Sunucu yalnız TLS ile bağlantı kabul ediyor"))));
        closeWhenWritten(conn);
        if (ended)
            peerEnded(conn);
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
            if (ended)
                peerEnded(conn);
            return;
        }
    }
    processFrames(conn);
    if (ended)
        peerEnded(conn);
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
        writeOut(conn, bytes);
        return;
    }
    if (conn->tls->send(bytes))
        flushTls(conn);
}

void IoLoop::flushTls(Connection *conn)
{
    const QByteArray out = conn->tls->takeOutgoing();
    if (!out.isEmpty())
        writeOut(conn, out);
}

void IoLoop::writeOut(Connection *conn, const QByteArray &bytes)
{
    // Straight to the kernel when nothing waits before it. A failure shows
    // on the next read, so this never drops the connection under its
    // caller's feet.
    qsizetype sent = 0;
    if (conn->output.isEmpty()) {
        const ssize_t n =
            ::send(conn->fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            dropLater(conn);
            return;
        }
        sent = n > 0 ? qsizetype(n) : 0;
    }
    if (sent == bytes.size())
        return;
    conn->output.append(bytes.constData() + sent, bytes.size() - sent);
    if (!conn->writable) {
        conn->writable = takeNotifier(conn->fd, QSocketNotifier::Write);
        connect(conn->writable, &QSocketNotifier::activated, this, [this, conn] { writeWaiting(conn); });
    }
    conn->writable->setEnabled(true);
}

void IoLoop::writeWaiting(Connection *conn)
{
    while (!conn->output.isEmpty()) {
        const ssize_t n = ::send(conn->fd, conn->output.constData(), size_t(conn->output.size()),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            drop(conn);
            return;
        }
        conn->output.remove(0, qsizetype(n));
    }
    conn->writable->setEnabled(false);
    if (conn->peerGone) {
        drop(conn);
        return;
    }
    if (conn->closing && !conn->shutDown) {
        // Half-close and keep reading: closing with unread input would
        // reset the connection and could destroy our last answer.
        ::shutdown(conn->fd, SHUT_WR);
        conn->shutDown = true;
    }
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
    // A loop, not a recursion through the answer: calls answered on this
    // thread come back here at once, and a client may have sent many.
    while (!conn->busy && !conn->closing) {
        std::optional<QByteArray> frame = conn->frames.next();
        if (!frame) {
            if (conn->frames.hasError()) {
                failAndClose(conn, conn->frames.errorString());
                return;
            }
            break;
        }
        conn->frameStarted = false;
        accountBuffered(conn); // less than before: always fits
        startCall(conn, std::move(*frame));
    }
    if (!conn->busy && !conn->closing && !conn->frameStarted && conn->frames.hasPartialFrame()) {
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
    std::optional<CallDispatcher::Early> early = m_dispatcher.handleEarly(payload, conn->peer);
    if (early && early->reply) {
        dumpExchange(payload, early->reply->json);
        answer(conn, encodeFrame(early->reply->json), early->reply->closeAfter);
        return;
    }
    conn->busy = true;
    const quint64 serial = conn->serial;
    const QHostAddress peer = conn->peer;
    const CallDispatcher &dispatcher = m_dispatcher;
    m_pool.post([this, serial, peer, &dispatcher, gone = conn->gone, payload = std::move(payload),
                 decoded = early ? std::make_shared<DecodedRequest>(std::move(early->decoded)) : nullptr] {
        // A client that hung up while its call waited for a worker (one that
        // timed out in a queue of sign-ins) must not keep the workers from
        // the clients that still wait.
        if (gone->load())
            return;
        CallDispatcher::Reply reply =
            decoded ? dispatcher.handle(std::move(*decoded), peer) : dispatcher.handle(payload, peer);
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
    answer(conn, frame, closeAfter);
    if (!conn->closing)
        readInput(conn);
}

void IoLoop::answer(Connection *conn, const QByteArray &frame, bool closeAfter)
{
    send(conn, frame);
    conn->idleDeadline = QDeadlineTimer(m_options.idleTimeoutMs);
    if (closeAfter || m_draining)
        closeWhenWritten(conn);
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
    if (conn->output.isEmpty()) {
        ::shutdown(conn->fd, SHUT_WR);
        conn->shutDown = true;
    }
    conn->held.clear();
    conn->readable->setEnabled(true); // to see the client hang up
}

void IoLoop::drop(Connection *conn)
{
    if (m_connections.value(conn->serial) != conn)
        return; // already gone
    m_connections.remove(conn->serial);
    conn->gone->store(true);
    m_limits.release(conn->socketPeer);
    m_limits.unreserve(conn->reserved);
    // Off before the descriptor closes.
    for (QSocketNotifier *notifier : {conn->readable, conn->writable}) {
        if (notifier)
            giveBack(notifier);
    }
    ::close(conn->fd);
    delete conn;
    m_open.fetch_sub(1);
    checkDrained();
}

void IoLoop::peerEnded(Connection *conn)
{
    // The rest of an answer still goes out, as the client may only have
    // closed its sending side; a call still running has nobody to answer.
    if (conn->busy || conn->output.isEmpty()) {
        drop(conn);
        return;
    }
    conn->peerGone = true;
    conn->readable->setEnabled(false);
}

QSocketNotifier *IoLoop::takeNotifier(int fd, QSocketNotifier::Type type)
{
    QList<QSocketNotifier *> &spare = m_spareNotifiers[type == QSocketNotifier::Read ? 0 : 1];
    if (spare.isEmpty())
        return new QSocketNotifier(fd, type, this);
    QSocketNotifier *notifier = spare.takeLast();
    notifier->setSocket(fd);
    notifier->setEnabled(true);
    return notifier;
}

void IoLoop::giveBack(QSocketNotifier *notifier)
{
    // Used again rather than deleted (later, as this may run inside one of
    // its own signals): a connection then costs no allocation of them.
    constexpr qsizetype SpareNotifiers = 256;
    notifier->setEnabled(false);
    notifier->disconnect(this);
    QList<QSocketNotifier *> &spare = m_spareNotifiers[notifier->type() == QSocketNotifier::Read ? 0 : 1];
    if (spare.size() < SpareNotifiers)
        spare.append(notifier);
    else
        notifier->deleteLater();
}

void IoLoop::dropLater(Connection *conn)
{
    QMetaObject::invokeMethod(
        this,
        [this, serial = conn->serial] {
            if (Connection *c = m_connections.value(serial))
                drop(c);
        },
        Qt::QueuedConnection);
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
    stopAccepting();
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
    stopAccepting();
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
