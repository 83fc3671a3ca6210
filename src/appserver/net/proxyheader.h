#pragma once

#include <QByteArrayView>
#include <QHostAddress>
#include <QString>

namespace kolvar::server {

// The binary PROXY protocol header (version 2) a load balancer puts before
// the client's bytes to say whom it is relaying.
struct ProxyHeader {
    enum Status {
        Absent,     // the bytes do not begin with the signature
        Incomplete, // they may: more bytes needed
        Invalid,    // signature seen, but the header is malformed
        Complete,
    };
    Status status = Absent;
    qsizetype length = 0; // bytes the header takes (Complete)
    QHostAddress source;  // null: a health check or an address family that carries none
    quint16 sourcePort = 0;
    QString error; // Invalid
};

ProxyHeader parseProxyHeader(QByteArrayView bytes);

} // namespace kolvar::server
