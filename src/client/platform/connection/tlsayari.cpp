/*
 * Builds the client's TLS configuration from the library defaults. It requires peer verification
 * and TLS 1.2 or newer, and keeps sessions resumable so tickets can be reused. When a PEM CA file
 * is named, it replaces the trusted authorities.
 */
#include "tlsayari.h"

#include <QSslCertificate>
#include <QSslSocket>

namespace kolvar {

std::optional<QSslConfiguration> IstemciTlsAyari(const QString &caFile, QString *error)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    // Session persistence must stay on for sessionTicket() to return anything that a later
    // handshake can offer.
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    if (!caFile.isEmpty()) {
        const QList<QSslCertificate> authorities = QSslCertificate::fromPath(caFile, QSsl::Pem);
        // A path that yields no PEM certificate, whether missing, unreadable or empty, fails
        // rather than silently falling back to the system store.
        if (authorities.isEmpty()) {
            *error = QStringLiteral("Sertifika dosyası okunamadı: %1").arg(caFile);
            return std::nullopt;
        }
        config.setCaCertificates(authorities);
    }
    return config;
}

} // namespace kolvar
