/*
 * Checks how the server handles PROXY protocol version 2 headers. It does this first by passing
 * hand-built byte strings to parseProxyHeader, then end to end against a started server process.
 * The anonymous-namespace helpers build a header (header, withFamily) and a length-prefixed JSON
 * request (frame), and send them over FrameClient (exchange). The parse rows give the status,
 * header length and carried source that each byte string must produce. The server tests start
 * ServerProcess with --trusted-proxy addresses, then watch answers, connection closes and the
 * server log to see whether the relayed client address or the peer's own address was used.
 */
#include "support/serverprocess.h"

#include <methods/authmethods.h>
#include <net/proxyheader.h>
#include <wire/message.h>

#include <QJsonDocument>
#include <QTest>
#include <QtEndian>

using namespace kolvar::testing;
using kolvar::server::parseProxyHeader;
using kolvar::server::ProxyHeader;

namespace {

// These are the 12 bytes that open every version 2 header. The explicit length keeps the embedded
// zero byte, where the const char* constructor would stop.
const QByteArray Signature("\r\n\r\n\0\r\nQUIT\n", 12);

// A version 2 header as a balancer writes it: command 1 (PROXY) or 0
// (LOCAL), family 0x11 (TCP over IPv4) or 0x21 (IPv6), then the addresses
// and `extra` bytes of TLVs.
QByteArray header(const QHostAddress &source, quint16 port, int command = 1, int version = 2,
                  QByteArray extra = {})
{
    // The address block holds the source address, then the destination address, then the source
    // port and the destination port, all big-endian. The destination is always loopback (or ::1)
    // on port 9090, so only the source and its port vary between rows.
    QByteArray addresses;
    const bool v6 = source.protocol() == QAbstractSocket::IPv6Protocol;
    if (v6) {
        const Q_IPV6ADDR src = source.toIPv6Address();
        addresses.append(reinterpret_cast<const char *>(src.c), 16);
        addresses.append(QByteArray(15, '\0') + '\1'); // ::1
    } else {
        // IPv4 takes 4 + 4 address bytes; the port pair appended below brings this to 12.
        addresses.resize(8);
        qToBigEndian<quint32>(source.toIPv4Address(), addresses.data());
        qToBigEndian<quint32>(QHostAddress(QHostAddress::LocalHost).toIPv4Address(), addresses.data() + 4);
    }
    // This adds room for the two 16-bit ports, which are written into the last four bytes: offset
    // 8 of 12 for IPv4, offset 32 of 36 for IPv6.
    addresses.resize(addresses.size() + 4);
    qToBigEndian<quint16>(port, addresses.data() + addresses.size() - 4);
    qToBigEndian<quint16>(9090, addresses.data() + addresses.size() - 2);
    // TLVs follow the ports and count in the length field, so 7 bytes of `extra` make an IPv4
    // header 16 + 12 + 7 = 35 bytes.
    addresses += extra;
    QByteArray h = Signature;
    // The high nibble is the version and the low nibble the command, so version 2 with PROXY gives
    // 0x21. Version 1 or command 2 give the Invalid rows.
    h.append(char((version << 4) | command));
    h.append(char(v6 ? 0x21 : 0x11));
    h.resize(h.size() + 2);
    // Bytes 14 and 15, after the signature, version byte and family byte, hold the big-endian
    // length of everything that follows. A complete IPv4 header is therefore 16 + 12 = 28 bytes,
    // and an IPv6 one 16 + 36 = 52.
    qToBigEndian<quint16>(quint16(addresses.size()), h.data() + 14);
    return h + addresses;
}

QByteArray withFamily(QByteArray h, char family)
{
    // Byte 13 is the family. Overwriting it leaves the length field alone, so turning 0x11 into
    // 0x21 leaves 12 address bytes where IPv6 needs 36.
    h[13] = family;
    return h;
}

// Builds a request the way the server reads it: a 4-byte big-endian length, then compact JSON with
// id 1.
QByteArray frame(const QString &method, const QJsonArray &params)
{
    const QJsonObject request{{"id", 1}, {"method", command(method)}, {"params", params}};
    QByteArray json = QJsonDocument(request).toJson(QJsonDocument::Compact);
    QByteArray length(4, '\0');
    qToBigEndian<quint32>(quint32(json.size()), length.data());
    return length + json;
}

QByteArray wrongSignIn(int attempt)
{
    // A new computer every time, so only the address scope counts up.
    return frame(QStringLiteral("GirisDogrula"),
                 {QStringLiteral("PC-%1").arg(attempt), QStringLiteral("BAYI"), QStringLiteral("yanlis")});
}

// Sends `bytes` on a new connection and reads one answer.
std::optional<QJsonObject> exchange(quint16 port, const QByteArray &bytes)
{
    FrameClient client;
    // A failed connect or send gives no answer, so callers can tell that apart from an error
    // answer.
    if (!client.connectTo(port) || !client.sendRaw(bytes))
        return std::nullopt;
    return client.readResponse(5000);
}

// The error class of an answer; empty for a result.
QString errorClass(const std::optional<QJsonObject> &response)
{
    // A missing answer gives "(none)" rather than an empty string, so comparing with QString()
    // fails when the server never answered.
    return response ? response->value("error").toObject().value("class").toString()
                    : QStringLiteral("(none)");
}

// Whether the server's log shows `text` within a few seconds.
bool logShows(ServerProcess &server, const QByteArray &text)
{
    // Polls up to 50 times, waiting at most 100 ms for process output each time, so a line logged
    // after the answer is still seen.
    for (int i = 0; i < 50 && !server.log().contains(text); ++i)
        server.process().waitForReadyRead(100);
    return server.log().contains(text);
}

} // namespace

class ProxyProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void trustedBalancerCarriesTheClient();
    void untrustedSourceIsNotBelieved();
    void malformedHeaderClosesTheConnection_data();
    void malformedHeaderClosesTheConnection();
};

void ProxyProtocolTest::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("source"); // empty: none carried
    QTest::addColumn<int>("sourcePort");

    const QHostAddress v4(QStringLiteral("203.0.113.7")), v6(QStringLiteral("2001:db8::7"));
    const QByteArray tcp4 = header(v4, 51234);
    // A frame's first byte belongs to its length prefix and differs from the signature's first
    // byte, so this counts as no header at all rather than a bad one.
    QTest::newRow("a frame") << QByteArray("\0\0\0\x10{", 5) << int(ProxyHeader::Absent) << 0 << "" << 0;
    QTest::newRow("nothing yet") << QByteArray() << int(ProxyHeader::Incomplete) << 0 << "" << 0;
    // Seven bytes that match the signature so far could still become a header, so the parser asks
    // to wait.
    QTest::newRow("part of the signature")
        << Signature.left(7) << int(ProxyHeader::Incomplete) << 0 << "" << 0;
    // One mismatching byte after a matching prefix means no header, not a malformed one.
    QTest::newRow("signature, then not")
        << Signature.left(7) + "X" << int(ProxyHeader::Absent) << 0 << "" << 0;
    // These 20 bytes hold the 16 fixed bytes but only 4 of the 12 announced address bytes.
    QTest::newRow("addresses not all in") << tcp4.left(20) << int(ProxyHeader::Incomplete) << 0 << "" << 0;
    // Bytes after the header are not counted: length stops at 28, so the caller can pass the rest
    // on as a frame.
    QTest::newRow("TCP over IPv4") << tcp4 + "{frame" << int(ProxyHeader::Complete) << 28 << "203.0.113.7"
                                   << 51234;
    QTest::newRow("TCP over IPv6") << header(v6, 443) << int(ProxyHeader::Complete) << 52 << "2001:db8::7"
                                   << 443;
    QTest::newRow("with TLVs") << header(v4, 1, 1, 2,
                                         QByteArray("\x03\x00\x04"
                                                    "abcd",
                                                    7))
                               << int(ProxyHeader::Complete) << 35 << "203.0.113.7" << 1;
    // LOCAL and the UNIX family still complete with a length to skip, but carry no source. The
    // empty string and port 0 stand for that.
    QTest::newRow("LOCAL (health check)") << header(v4, 1, 0) << int(ProxyHeader::Complete) << 28 << "" << 0;
    QTest::newRow("UNIX socket") << withFamily(header(v4, 1), 0x31) << int(ProxyHeader::Complete) << 28 << ""
                                 << 0;
    // Each of these must be Invalid, which parse() also expects to come with an error text.
    QTest::newRow("version 1") << header(v4, 1, 1, 1) << int(ProxyHeader::Invalid) << 0 << "" << 0;
    QTest::newRow("unknown command") << header(v4, 1, 2) << int(ProxyHeader::Invalid) << 0 << "" << 0;
    QTest::newRow("unknown family") << withFamily(header(v4, 1), 0x41) << int(ProxyHeader::Invalid) << 0 << ""
                                    << 0;
    // The family says IPv6, but the length field announces only 12 address bytes.
    QTest::newRow("IPv6 family, IPv4 room")
        << withFamily(tcp4, 0x21) << int(ProxyHeader::Invalid) << 0 << "" << 0;
}

void ProxyProtocolTest::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(int, length);
    QFETCH(QString, source);
    QFETCH(int, sourcePort);
    const ProxyHeader h = parseProxyHeader(bytes);
    QCOMPARE(int(h.status), status);
    // An error text must be set exactly when the status is Invalid.
    QCOMPARE(h.status == ProxyHeader::Invalid, !h.error.isEmpty());
    // Length and source are only checked for a complete header.
    if (status != ProxyHeader::Complete)
        return;
    QCOMPARE(h.length, qsizetype(length));
    // A null address compares as an empty string, matching the rows that carry no source.
    QCOMPARE(h.source.isNull() ? QString() : h.source.toString(), source);
    QCOMPARE(int(h.sourcePort), sourcePort);
}

// Failed sign-ins relayed for one client lock that client's address only;
// the other clients behind the same balancer, and the balancer's host
// calling directly, can still sign in. The log names the real client.
void ProxyProtocolTest::trustedBalancerCarriesTheClient()
{
    QTemporaryDir dir;
    ServerProcess server;
    // Loopback is listed because the test connects from it, so its headers are read. The other
    // listed address is never the peer here.
    QVERIFY2(server.startServe({"--db", "sqlite:" + dir.filePath("k.db"), "--trusted-proxy", "10.9.9.9",
                                "--trusted-proxy", "127.0.0.1"}),
             server.log().constData());
    const QHostAddress attacker(QStringLiteral("203.0.113.7")), dealer(QStringLiteral("198.51.100.20"));
    // Every failure comes from the same relayed address on a new source port, so the lockout has
    // to count per address, not per connection or port.
    for (int i = 0; i < kolvar::server::kFailuresBeforeLockout; ++i) {
        const auto r = exchange(server.port(), header(attacker, quint16(40000 + i)) + wrongSignIn(i));
        QVERIFY2(errorClass(r).isEmpty(), server.log().constData()); // refused, not locked yet
    }
    // One more attempt from that address is refused with the lockout class instead of an ordinary
    // answer.
    QCOMPARE(errorClass(exchange(server.port(), header(attacker, 1) + wrongSignIn(100))),
             QString::fromLatin1(kolvar::SignInLockedErrorClass));

    // Sent in two pieces, the header split in the middle.
    FrameClient other;
    // A second relayed client behind the same peer is not locked by the first client's failures.
    QVERIFY(other.connectTo(server.port()));
    const QByteArray relayed = header(dealer, 2) + wrongSignIn(101);
    // The first 10 bytes end inside the signature, so the server must hold them as incomplete and
    // wait rather than read them as a frame.
    QVERIFY(other.sendRaw(relayed.left(10)));
    QTest::qWait(50);
    QVERIFY(other.sendRaw(relayed.mid(10)));
    QCOMPARE(errorClass(other.readResponse()), QString());

    // With no header the peer's own address applies, and it has no failures yet, so it is not
    // locked.
    QCOMPARE(errorClass(exchange(server.port(), wrongSignIn(102))), QString());
    // LOCAL: the balancer's own address
    QCOMPARE(errorClass(exchange(server.port(), header(attacker, 1, 0) + wrongSignIn(103))), QString());

    // The log names the relayed addresses, not the peer's.
    QVERIFY2(logShows(server, "GirisDogrula 203.0.113.7"), server.log().constData());
    QVERIFY2(logShows(server, "GirisDogrula 198.51.100.20"), server.log().constData());
    QCOMPARE(server.stop(), 0);
}

// Without --trusted-proxy naming the sender a header is just bytes that are
// no frame: refused, and no address in it is taken.
void ProxyProtocolTest::untrustedSourceIsNotBelieved()
{
    QTemporaryDir dir;
    ServerProcess server;
    // Only an address that is not the peer is listed, so the header is not parsed as one.
    QVERIFY2(server.startServe({"--db", "sqlite:" + dir.filePath("k.db"), "--trusted-proxy", "10.9.9.9"}),
             server.log().constData());
    FrameClient client;
    QVERIFY(client.connectTo(server.port()));
    QVERIFY(client.sendRaw(header(QHostAddress(QStringLiteral("203.0.113.7")), 1) + wrongSignIn(0)));
    const auto response = client.readResponse(5000);
    QVERIFY(response);
    // The header bytes are read as a frame, which fails, so the error answer has no request id to
    // echo. Then the connection closes.
    QCOMPARE(response->value("id"), QJsonValue(QJsonValue::Null));
    QVERIFY(client.waitClosed());
    // The address inside the header must not appear anywhere in the log.
    QVERIFY(!server.log().contains("203.0.113.7"));
    QCOMPARE(server.stop(), 0);
}

void ProxyProtocolTest::malformedHeaderClosesTheConnection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QHostAddress source(QStringLiteral("203.0.113.7"));
    QTest::newRow("version 1") << header(source, 1, 1, 1) + frame("EchoString", {"x"});
    QTest::newRow("unknown family") << withFamily(header(source, 1), 0x51) + frame("EchoString", {"x"});
    QTest::newRow("addresses too short") << withFamily(header(source, 1), 0x21) + frame("EchoString", {"x"});
}

void ProxyProtocolTest::malformedHeaderClosesTheConnection()
{
    QFETCH(QByteArray, bytes);
    ServerProcess server;
    // Loopback is listed, so these headers are parsed and found malformed.
    QVERIFY2(server.startServe({"--trusted-proxy", "127.0.0.1"}), server.log().constData());
    FrameClient client;
    QVERIFY(client.connectTo(server.port()));
    QVERIFY(client.sendRaw(bytes));
    // No frame comes back before the server closes the connection.
    QVERIFY(!client.readFrame(3000));
    QVERIFY(client.waitClosed());
    // The log line names the peer, since a malformed header gives no address to take.
    QVERIFY2(logShows(server, "malformed PROXY header from 127.0.0.1"), server.log().constData());
    // The server itself is fine.
    QVERIFY(exchange(server.port(), frame("EchoString", {"x"})));
    QCOMPARE(server.stop(), 0);
}

QTEST_GUILESS_MAIN(ProxyProtocolTest)
#include "tst_proxyprotocol.moc"
