/*
 * Fetches a host's ip.php page with one hand-written HTTP/1.0 GET over a plain or TLS socket, and
 * retries that fetch to learn the external address. IpSayfasiAl takes the scheme and TLS settings
 * from the shared addresses and reads until the server closes. bodyOf then keeps the body only of
 * a 200 answer.
 */
#include "disip.h"

#include <platform/connection/tlsayari.h>
#include <server/adresler.h>

#include <QElapsedTimer>
#include <QSslSocket>
#include <QThread>
#include <QUrl>

namespace kolvar {

namespace {

// The body of an HTTP/1.0 answer (the server closes after it); chunked
// transfer is not used with 1.0.
std::optional<QString> bodyOf(const QByteArray &answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    // The status line is split on spaces: "HTTP/1.0 200 OK" yields "HTTP/1.0" and "200"; a 404 or
    // a missing status line yields nothing.
    const QList<QByteArray> status = answer.left(answer.indexOf("\r\n")).split(' ');
    if (status.size() < 2 || !status.at(0).startsWith("HTTP/") || status.at(1) != "200")
        return std::nullopt;
    // Skips the four bytes of the blank line that ends the headers.
    return QString::fromUtf8(answer.mid(end + 4));
}

} // namespace

std::optional<QString> IpSayfasiAl(const QString &host, int readMs, int connectMs)
{
    const Adresler &a = adresler();
    const QUrl url(a.webAdresi(host) + QStringLiteral("/ip.php"));
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    QSslSocket socket;
    if (a.tls) {
        QString error;
        const std::optional<QSslConfiguration> config = IstemciTlsAyari(a.caDosyasi, &error);
        if (!config)
            return std::nullopt;
        socket.setSslConfiguration(*config);
        // A host without a port gets 443 here and 80 in the plain branch.
        socket.connectToHostEncrypted(url.host(), quint16(url.port(443)));
        if (!socket.waitForEncrypted(connectMs))
            return std::nullopt;
    } else {
        socket.connectToHost(url.host(), quint16(url.port(80)));
        if (!socket.waitForConnected(connectMs))
            return std::nullopt;
    }
    socket.write("GET /ip.php HTTP/1.0\r\nHost: " + url.authority().toUtf8() +
                 "\r\nAccept: text/plain\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState) {
        // A failed wait is either a stalled server that is still connected, or the close that ends
        // an HTTP/1.0 answer.
        if (!socket.waitForReadyRead(readMs)) {
            if (socket.state() == QAbstractSocket::ConnectedState)
                return std::nullopt; // read time-out
            break;
        }
        answer += socket.readAll();
        if (answer.size() > 64 * 1024)
            return std::nullopt; // not an address
    }
    // Picks up bytes that arrived together with the close.
    answer += socket.readAll();
    return bodyOf(answer);
}

QString DisIpAl(const std::atomic<bool> *stop)
{
    // With a null stop, only an answer ends this loop.
    for (;;) {
        if (stop && stop->load())
            return {};
        if (const auto body = IpSayfasiAl(adresler().guncelleme))
            return body->trimmed();
        // Wait a second before the next try, but leave at once when told.
        for (int i = 0; i < 10; ++i) {
            if (stop && stop->load())
                return {};
            // Ten 100 ms sleeps make up the one-second wait, checking stop every 100 ms.
            QThread::msleep(100);
        }
    }
}

} // namespace kolvar
