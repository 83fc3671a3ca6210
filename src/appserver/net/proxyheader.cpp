/*
 * Recognises and decodes the binary version-2 PROXY header a balancer sends before the client's
 * bytes, taken from the start of a connection's buffered input. One call answers whether the
 * header is absent, still arriving, malformed or complete. When complete, it also gives how many
 * bytes to strip and the client's source address and port.
 */
#include "proxyheader.h"

#include <QtEndian>

#include <cstring>

namespace kolvar::server {

namespace {

constexpr char Signature[] = "\r\n\r\n\0\r\nQUIT\n";
constexpr qsizetype SignatureLength = 12;
// The signature, then one version/command byte, one family/protocol byte and a big-endian 16-bit
// length of the address block that follows.
constexpr qsizetype FixedLength = 16;

ProxyHeader invalid(const QString &error)
{
    ProxyHeader header;
    header.status = ProxyHeader::Invalid;
    header.error = error;
    return header;
}

} // namespace

ProxyHeader parseProxyHeader(QByteArrayView bytes)
{
    ProxyHeader header;
    // Comparing only as many bytes as have arrived lets a partial signature count as Incomplete
    // rather than Absent. Empty input also ends up Incomplete.
    const qsizetype compared = qMin(bytes.size(), SignatureLength);
    if (compared > 0 && std::memcmp(bytes.data(), Signature, size_t(compared)) != 0)
        return header; // Absent
    header.status = ProxyHeader::Incomplete;
    if (bytes.size() < FixedLength)
        return header;

    const auto *b = reinterpret_cast<const uchar *>(bytes.data());
    const int version = b[12] >> 4, command = b[12] & 0x0f;
    if (version != 2)
        return invalid(QStringLiteral("PROXY protocol version %1").arg(version));
    if (command > 1)
        return invalid(QStringLiteral("PROXY command %1").arg(command));
    // The header's total length is the 16 fixed bytes plus this length. For example, 12 address
    // bytes for IPv4 make a header of 28 bytes.
    const qsizetype addressLength = qFromBigEndian<quint16>(b + 14);
    if (bytes.size() < FixedLength + addressLength)
        return header;
    header.status = ProxyHeader::Complete;
    header.length = FixedLength + addressLength;
    if (command == 0)
        return header; // LOCAL: the balancer's own connection, e.g. a health check

    const uchar *address = b + FixedLength;
    switch (b[13]) {
    case 0x11: // TCP over IPv4
        if (addressLength < 12)
            return invalid(QStringLiteral("PROXY IPv4 addresses in %1 bytes").arg(addressLength));
        // The IPv4 block holds the source address, then the destination (bytes 4 to 7), then the
        // source port at byte 8.
        header.source = QHostAddress(qFromBigEndian<quint32>(address));
        header.sourcePort = qFromBigEndian<quint16>(address + 8);
        break;
    case 0x21: // TCP over IPv6
        if (addressLength < 36)
            return invalid(QStringLiteral("PROXY IPv6 addresses in %1 bytes").arg(addressLength));
        header.source = QHostAddress(address);
        header.sourcePort = qFromBigEndian<quint16>(address + 32);
        break;
    default:
        // UDP, UNIX sockets, unspecified: nothing a TCP peer address can
        // be replaced with.
        if ((b[13] >> 4) > 3 || (b[13] & 0x0f) > 2)
            return invalid(QStringLiteral("PROXY address family 0x%1").arg(b[13], 2, 16, QLatin1Char('0')));
        break;
    }
    return header;
}

} // namespace kolvar::server
