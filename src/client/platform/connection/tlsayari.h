#pragma once

#include <QSslConfiguration>
#include <QString>

#include <optional>

namespace kolvar {

// The TLS settings every connection of the client uses: the peer is always
// verified, against the certificates in caFile when one is named, else
// against the system's store; sessions may be resumed. nullopt and *error
// when caFile holds no certificate.
std::optional<QSslConfiguration> IstemciTlsAyari(const QString &caFile, QString *error);

} // namespace kolvar
