/*
 * Runs blocking request/response calls to the application server over a plain TCP or a TLS socket
 * that is owned by the object and used only on the calling thread. open() (or openTls()) connects
 * the socket. call() checks that the socket is still live, sends one encoded frame, reads until
 * one whole response frame has arrived, then checks it against the request. A Session object holds
 * the sign-in token and the TLS session ticket. It sits behind a mutex and is shared by pointer
 * with every clone, so a token or ticket taken in on any thread is used by all of them. Any
 * failure closes the socket before it throws.
 */
#include "dsconnection.h"
#include "tlsayari.h"

#include <wire/frame.h>

#include <QDeadlineTimer>
#include <QMutex>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>

namespace kolvar {

// Shared by a connection and all its clones through a shared_ptr, so each read or write of its
// fields takes the lock; the connections themselves may run on different threads.
struct DSConnection::Session {
    mutable QMutex lock;
    QString token;
    QByteArray tlsTicket; // lets the next connection skip the full handshake
};

// Each new object gets its own Session; clone() replaces it with the original's, which is how
// clones come to share one token and ticket.
DSConnection::DSConnection(QObject *parent) : QObject(parent), m_session(std::make_shared<Session>())
{
    // Defaults until setParam changes them; "Tls" and "CAFile" are absent here, so useTls() is
    // false and caFile() is empty.
    m_params = {
        {QStringLiteral("DriverName"), QStringLiteral("DataSnap")},
        {QStringLiteral("ConnectionName"), QStringLiteral("DataSnapCONNECTION")},
        {QStringLiteral("DriverUnit"), QStringLiteral("Data.DBXDataSnap")},
        {QStringLiteral("CommunicationProtocol"), QStringLiteral("tcp/ip")},
        {QStringLiteral("HostName"), QStringLiteral("localhost")},
        {QStringLiteral("Port"), QStringLiteral("9090")},
        {QStringLiteral("DatasnapContext"), QStringLiteral("datasnap/")},
        {QStringLiteral("DSProxyPort"), QStringLiteral("8090")},
        {QStringLiteral("Filters"), QStringLiteral("{}")},
    };
}

DSConnection::~DSConnection()
{
    close();
}

bool DSConnection::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void DSConnection::open()
{
    // Makes a second open() a no-op, while close() still discards a socket that exists but is no
    // longer connected.
    if (isOpen())
        return;
    close();
    if (useTls()) {
        openTls();
        return;
    }
    // The connect blocks for up to m_connectTimeout ms; on failure fail() closes the socket and
    // throws ConnectionError.
    m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(hostName(), port());
    if (!m_socket->waitForConnected(m_connectTimeout))
        fail(QStringLiteral("Sunucuya bağlanılamadı (%1:%2): %3")
                 .arg(hostName())
                 .arg(port())
                 .arg(m_socket->errorString()));
}

void DSConnection::openTls()
{
    auto socket = std::make_unique<QSslSocket>();
    QString error;
    // A CA file that cannot be read is a CertificateError before any network traffic, since
    // retrying cannot help.
    std::optional<QSslConfiguration> config = IstemciTlsAyari(caFile(), &error);
    if (!config)
        throw CertificateError(error.toStdString());
    {
        // A ticket saved by an earlier exchange on this connection or any clone is offered,
        // letting the server resume that session.
        QMutexLocker lock(&m_session->lock);
        if (!m_session->tlsTicket.isEmpty())
            config->setSessionTicket(m_session->tlsTicket);
    }
    socket->setSslConfiguration(*config);
    // The request follows the handshake's last message as a second small
    // write; without this it waits for the server's delayed ACK.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->connectToHostEncrypted(hostName(), port());
    // The socket is stored before waiting so that fail() and close() below can abort it.
    m_socket = std::move(socket);
    auto *ssl = static_cast<QSslSocket *>(m_socket.get());
    if (ssl->waitForEncrypted(m_connectTimeout))
        return;
    const QList<QSslError> errors = ssl->sslHandshakeErrors();
    // No handshake errors means the failure was in transport (refused, timed out), so it is
    // reported as an ordinary ConnectionError.
    if (errors.isEmpty())
        fail(QStringLiteral("Sunucuya TLS ile bağlanılamadı (%1:%2): %3")
                 .arg(hostName())
                 .arg(port())
                 .arg(ssl->errorString()));
    QStringList reasons;
    for (const QSslError &e : errors)
        reasons << e.errorString();
    // Certificate failures close the socket too, then throw CertificateError carrying every
    // verification error joined with "; ".
    close();
    throw CertificateError(QStringLiteral("Sunucunun sertifikası doğrulanamadı (%1:%2): %3. "
                                          "Bağlantı güvenli olmadığı için kurulmadı.")
                               .arg(hostName())
                               .arg(port())
                               .arg(reasons.join(QStringLiteral("; ")))
                               .toStdString());
}

// Stores the current TLS session ticket in the shared Session; it does nothing on a plain TCP
// socket or when the server issued no ticket, so an older ticket is kept.
void DSConnection::keepTlsSession()
{
    auto *ssl = qobject_cast<QSslSocket *>(m_socket.get());
    if (!ssl)
        return;
    const QByteArray ticket = ssl->sslConfiguration().sessionTicket();
    if (ticket.isEmpty())
        return;
    QMutexLocker lock(&m_session->lock);
    m_session->tlsTicket = ticket;
}

void DSConnection::close()
{
    if (!m_socket)
        return;
    // A socket belongs to the thread that opened it.
    Q_ASSERT(m_socket->thread() == QThread::currentThread());
    // abort() drops the connection at once without flushing pending writes; reset() then destroys
    // the socket, so isOpen() is false afterwards.
    m_socket->abort();
    m_socket.reset();
}

void DSConnection::fail(const QString &what)
{
    close();
    throw ConnectionError(what.toStdString());
}

std::unique_ptr<DSConnection> DSConnection::clone() const
{
    // The copy gets no socket, no request key and its own request ids starting at 1; only
    // parameters, time-outs and the Session pointer carry over.
    auto copy = std::make_unique<DSConnection>();
    copy->m_params = m_params;
    copy->m_session = m_session;
    copy->m_connectTimeout = m_connectTimeout;
    copy->m_readTimeout = m_readTimeout;
    return copy;
}

QString DSConnection::sessionToken() const
{
    QMutexLocker lock(&m_session->lock);
    return m_session->token;
}

void DSConnection::setSessionToken(const QString &token)
{
    QMutexLocker lock(&m_session->lock);
    m_session->token = token;
}

Response DSConnection::call(const MethodDef &method, const QList<WireValue> &inputs)
{
    // A zero-timeout read lets the socket notice a close that has already arrived. On an idle
    // connection, any unread bytes or a non-connected state means the old socket cannot carry this
    // request, so it is dropped and open() makes a fresh one.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        // The server drops idle connections; notice that before sending
        // rather than after, so a request is never sent twice.
        m_socket->waitForReadyRead(0);
        if (m_socket->state() != QAbstractSocket::ConnectedState || m_socket->bytesAvailable() > 0)
            close();
    }
    open();

    // Ids rise by one per call on this object, failed calls included, and are matched against the
    // response below.
    const qint64 id = m_nextId++;
    // The shared token is read for each request, so a token set by a clone's sign-in is sent from
    // the very next call.
    const QByteArray frame = encodeFrame(encodeRequest(method, id, sessionToken(), inputs, m_requestKey));
    if (m_socket->write(frame) != frame.size())
        fail(QStringLiteral("İstek gönderilemedi: %1").arg(m_socket->errorString()));

    // The one deadline covers flushing the request and reading the reply. A readTimeout of 0 or
    // less means wait forever (-1); for example, 60000 gives a 60 s deadline.
    const QDeadlineTimer deadline(m_readTimeout > 0 ? qint64(m_readTimeout) : -1);
    const auto remaining = [&deadline] {
        // Clamped to at least 1 ms so that a nearly expired deadline still waits briefly rather
        // than passing 0, and the expiry checks below report the time-out.
        return deadline.isForever() ? -1 : int(qMax<qint64>(1, deadline.remainingTime()));
    };
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(remaining()))
            fail(QStringLiteral("İstek gönderilemedi: %1").arg(m_socket->errorString()));
    }

    FrameDecoder decoder;
    std::optional<QByteArray> payload;
    for (;;) {
        // Bytes are fed as they arrive; the decoder keeps partial frames across reads until a
        // whole frame can be taken with next().
        decoder.append(m_socket->readAll());
        if (decoder.hasError())
            fail(QStringLiteral("Sunucunun cevabı okunamadı: %1").arg(decoder.errorString()));
        payload = decoder.next();
        if (payload)
            break;
        if (deadline.hasExpired())
            fail(QStringLiteral("Sunucu %1 saniye içinde cevap vermedi").arg(m_readTimeout / 1000.0));
        // A failed wait is either a closed socket, an expired deadline, or a wake-up with no new
        // data; only the first two end the call.
        if (!m_socket->waitForReadyRead(remaining())) {
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                fail(QStringLiteral("Sunucu bağlantıyı kapattı"));
            if (deadline.hasExpired())
                fail(QStringLiteral("Sunucu %1 saniye içinde cevap vermedi").arg(m_readTimeout / 1000.0));
        }
    }
    // Bytes left after the one expected frame mean the stream is out of step with the requests, so
    // the connection is not reused.
    if (decoder.hasPartialFrame())
        fail(QStringLiteral("Sunucu beklenmeyen veri gönderdi"));
    // The ticket is saved only after a full exchange has succeeded on this socket.
    keepTlsSession();

    QString error;
    std::optional<Response> response = decodeResponse(method, *payload, &error);
    if (!response)
        fail(QStringLiteral("Sunucunun cevabı okunamadı: %1").arg(error));
    // Error responses skip the id and result-count checks, so they are returned as they stand.
    if (!response->isError && response->id != id)
        fail(QStringLiteral("Sunucunun cevabı başka bir isteğe ait"));
    // Output parameters plus one slot for a return value; a method with 2 outputs and a non-None
    // result expects 3 results.
    const int expected = method.outputCount() + (method.result == ValueKind::None ? 0 : 1);
    if (!response->isError && response->results.size() != expected)
        fail(QStringLiteral("%1: sunucu %2 sonuç yerine %3 sonuç gönderdi")
                 .arg(method.commandText())
                 .arg(expected)
                 .arg(response->results.size()));
    // A non-empty session in any response replaces the shared token for this connection and all
    // its clones.
    if (!response->session.isEmpty())
        setSessionToken(response->session);
    return std::move(*response);
}

} // namespace kolvar
