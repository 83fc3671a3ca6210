/*
 * Drives a separately started server process over TCP, where each message is a 4-byte big-endian
 * length followed by a JSON request or reply. initTestCase starts one server that every test
 * shares, setting its idle timeout, frame limit and per-address connection limit. Tests open
 * FrameClient connections, send requests built with command() or raw framed bytes, and check the
 * reply's id, result array, error object and session field. After each stress or bad-input case,
 * expectServerServes opens a fresh connection to confirm the server still answers. cleanupTestCase
 * requires the server to exit with status 0.
 */
#include "support/serverprocess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QtEndian>

#include <memory>
#include <vector>

using namespace kolvar::testing;

namespace {

// 4 << 20 is 4194304 bytes. It is passed as --max-frame, so the "one over the limit" row announces
// 4194305.
constexpr quint32 MaxFrame = 4 << 20;

// Writes all four bytes, so the uninitialized buffer is fully set. e.g. 300 becomes 00 00 01 2C.
QByteArray lengthHeader(quint32 length)
{
    QByteArray header(4, Qt::Uninitialized);
    qToBigEndian(length, header.data());
    return header;
}

QByteArray framed(const QByteArray &payload)
{
    // The header counts bytes of the UTF-8 payload, not characters.
    return lengthHeader(quint32(payload.size())) + payload;
}

// An echo request whose params hold depth nested arrays. e.g. depth 2 gives "params":[[[]]], which
// is still balanced JSON.
QByteArray nested(int depth)
{
    return R"({"id":3,"method":"TServerMethods1.EchoString","params":[)" + QByteArray(depth, '[') +
           QByteArray(depth, ']') + "]}";
}

QString errorMessage(const QJsonObject &response)
{
    // Gives an empty string when the reply has no error object or no message.
    return response.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}

} // namespace

class FrontTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void roundTrip_data();
    void roundTrip();
    void sessionIsOptional();
    void badInput_data();
    void badInput();
    void manyConnectionsAtOnce();
    void clientLeavesWhileCallRuns();
    void pipelinedCallsAnsweredInOrder();

private:
    void expectServerServes(const char *where);
    void drainServerLog();
    // One process serves every test, so a crash or hang in one test shows up in the following
    // ones.
    ServerProcess m_server;
};

void FrontTest::initTestCase()
{
    // manyConnectionsAtOnce opens more from one address than the default share.
    QVERIFY2(m_server.startServe({QStringLiteral("--idle-timeout"), QStringLiteral("5"),
                                  QStringLiteral("--max-frame"), QString::number(MaxFrame),
                                  QStringLiteral("--max-per-address"), QStringLiteral("1000")}),
             m_server.log().constData());
}

void FrontTest::cleanupTestCase()
{
    // A server that crashed or failed to shut down during any test fails here.
    QCOMPARE(m_server.stop(), 0);
}

// The server writes a line per call to a pipe only the event loop empties;
// full, it would hold the server up.
void FrontTest::drainServerLog()
{
    QCoreApplication::processEvents();
    m_server.log();
}

// where becomes the failure message, so a broken server is tied to the case that preceded it.
void FrontTest::expectServerServes(const char *where)
{
    FrameClient client;
    QVERIFY2(client.connectTo(m_server.port()), where);
    const auto response =
        client.call(command(QStringLiteral("EchoString")), {QStringLiteral("hâlâ burada")}, 99);
    QVERIFY2(response, where);
    QCOMPARE(response->value(QStringLiteral("id")).toInteger(), 99);
    QCOMPARE(response->value(QStringLiteral("result")).toArray(), QJsonArray{QStringLiteral("hâlâ burada")});
}

void FrontTest::roundTrip_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("echo ascii") << "EchoString"
                                << "merhaba"
                                << "merhaba";
    QTest::newRow("echo turkish") << "EchoString"
                                  << "ŞİĞÜÇÖ şığüçö"
                                  << "ŞİĞÜÇÖ şığüçö";
    QTest::newRow("echo empty") << "EchoString"
                                << ""
                                << "";
    QTest::newRow("echo escapes") << "EchoString"
                                  << "\"\\\n\t\u0001"
                                  << "\"\\\n\t\u0001";
    // 1 MiB of text plus its JSON wrapping stays under MaxFrame.
    QTest::newRow("echo 1 MB") << "EchoString" << QString(1 << 20, QLatin1Char('x'))
                               << QString(1 << 20, QLatin1Char('x'));
    QTest::newRow("reverse") << "ReverseString"
                             << "Kolvar"
                             << "ravloK";
    QTest::newRow("reverse turkish") << "ReverseString"
                                     << "ığdır"
                                     << "rıdğı";
    // Reversal works per code point, so each emoji's surrogate pair keeps its order.
    QTest::newRow("reverse keeps surrogate pairs") << "ReverseString"
                                                   << "a😀b🚗"
                                                   << "🚗b😀a";
    QTest::newRow("reverse empty") << "ReverseString"
                                   << ""
                                   << "";
}

void FrontTest::roundTrip()
{
    QFETCH(QString, method);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    FrameClient client;
    QVERIFY(client.connectTo(m_server.port()));
    // Two calls on one connection: it stays usable after an answer.
    for (qint64 id : {41, 42}) {
        const auto response = client.call(command(method), {value}, id);
        QVERIFY(response);
        QCOMPARE(response->value(QStringLiteral("id")).toInteger(), id);
        QVERIFY2(!response->contains(QStringLiteral("error")), qPrintable(errorMessage(*response)));
        QCOMPARE(response->value(QStringLiteral("result")).toArray(), QJsonArray{expected});
        // No session was sent or created, so none may appear in the reply.
        QVERIFY(!response->contains(QStringLiteral("session")));
    }
}

// Calls answered on the I/O thread and calls sent to a worker, many sent at
// once on one connection: every one is answered, in the order sent.
void FrontTest::pipelinedCallsAnsweredInOrder()
{
    // Every seventh id goes to TeslimVer, which needs a session and so answers with an error; the
    // other ids are echoes. That makes 214 TeslimVer calls among 1500.
    constexpr int Calls = 1500;
    QByteArray bytes;
    for (int id = 1; id <= Calls; ++id) {
        const QString json =
            id % 7 == 0
                ? QStringLiteral(R"({"id":%1,"method":"TServerMethods1.TeslimVer","params":[]})")
                : QStringLiteral(R"({"id":%1,"method":"TServerMethods1.EchoString","params":["v%1"]})");
        // All frames are concatenated and sent in one write, so the server receives them back to
        // back.
        bytes += framed(json.arg(id).toUtf8());
    }
    // Empties the log pipe before the burst so the server does not stall on it while answering.
    drainServerLog();
    FrameClient client;
    QVERIFY(client.connectTo(m_server.port()));
    QVERIFY(client.sendRaw(bytes));
    for (int id = 1; id <= Calls; ++id) {
        // The server logs a line per call, so the pipe is emptied every 50 answers during the
        // read.
        if (id % 50 == 0)
            drainServerLog();
        const auto response = client.readResponse();
        QVERIFY2(response, qPrintable(QStringLiteral("no answer to call %1").arg(id)));
        // Reply ids must arrive as 1, 2, 3 and so on, even though TeslimVer calls and echo calls
        // may run on different threads.
        QCOMPARE(response->value(QStringLiteral("id")).toInteger(), id);
        if (id % 7 == 0)
            QVERIFY(response->contains(QStringLiteral("error"))); // no session
        else
            QCOMPARE(response->value(QStringLiteral("result")).toArray(),
                     QJsonArray{QStringLiteral("v%1").arg(id)});
    }
    expectServerServes("after a pipeline of calls");
}

// A session token EchoString has no use for must not turn the call into an error.
void FrontTest::sessionIsOptional()
{
    FrameClient client;
    QVERIFY(client.connectTo(m_server.port()));
    QVERIFY(client.sendRequest(5, command(QStringLiteral("EchoString")), {QStringLiteral("x")},
                               QStringLiteral("token-that-echo-ignores")));
    const auto response = client.readResponse();
    QVERIFY(response);
    QCOMPARE(response->value(QStringLiteral("result")).toArray(), QJsonArray{QStringLiteral("x")});
}

void FrontTest::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Rows that set it expect no answer, and only the server's later health is checked.
    QTest::addColumn<bool>("clientCloses"); // the client hangs up right after sending
    QTest::addColumn<bool>("answered");
    // An empty part matches any message, since every string contains the empty string.
    QTest::addColumn<QString>("messagePart");
    // true: a request-level error that keeps the connection open and echoes id 8; false: a framing
    // or parse error after which the server closes.
    QTest::addColumn<bool>("staysOpen");

    const QByteArray echo = R"({"id":8,"method":"TServerMethods1.EchoString","params":)";
    // Only the header and one byte are sent, so the server must reject from the announced length
    // alone instead of waiting for about 4 GiB.
    QTest::newRow("length far over the limit")
        << lengthHeader(0xFFFFFFF0u) + "{" << false << true << "frame too large" << false;
    QTest::newRow("length one over the limit")
        << lengthHeader(MaxFrame + 1) + "{" << false << true << "frame too large" << false;
    // Each of these is a frame the server cannot read as a single JSON object, and the connection
    // is closed after the error reply.
    QTest::newRow("invalid UTF-8") << framed(echo + "[\"a\xff\xfe\"]}") << false << true << "" << false;
    QTest::newRow("overlong UTF-8") << framed(echo + "[\"\xc0\xaf\"]}") << false << true << "" << false;
    QTest::newRow("not JSON") << framed("merhaba") << false << true << "" << false;
    QTest::newRow("JSON array") << framed("[1,2,3]") << false << true << "" << false;
    QTest::newRow("JSON string") << framed("\"x\"") << false << true << "" << false;
    QTest::newRow("two objects") << framed(echo + "[\"a\"]}{}") << false << true << "" << false;
    QTest::newRow("deep nesting") << framed(nested(100000)) << false << true << "" << false;
    QTest::newRow("empty frame") << framed("") << false << true << "" << false;
    // These rows are well-formed requests the method cannot run, so the reply keeps id 8 and the
    // connection stays open.
    QTest::newRow("wrong kind") << framed(echo + "[5]}") << false << true << "" << true;
    QTest::newRow("too many params") << framed(echo + R"(["a","b"]})") << false << true << "" << true;
    QTest::newRow("too few params") << framed(echo + "[]}") << false << true << "" << true;
    QTest::newRow("unknown method") << framed(R"({"id":8,"method":"TServerMethods1.Yok","params":[]})")
                                    << false << true << "" << true;
    // The message must mention the missing session by this text.
    QTest::newRow("method without a session")
        << framed(R"({"id":8,"method":"TServerMethods1.SepetVer2","params":[1]})") << false << true
        << "Oturum bulunamadı" << true;
    // The header announces 100 bytes but only 7 follow before the client hangs up.
    QTest::newRow("truncated frame, client gone")
        << lengthHeader(100) + "{\"id\":1" << true << false << "" << false;
    // Two of the four header bytes, then the client hangs up.
    QTest::newRow("half a header, client gone") << QByteArray("\0\0", 2) << true << false << "" << false;
}

void FrontTest::badInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, clientCloses);
    QFETCH(bool, answered);
    QFETCH(QString, messagePart);
    QFETCH(bool, staysOpen);

    FrameClient client;
    QVERIFY(client.connectTo(m_server.port()));
    QVERIFY(client.sendRaw(bytes));
    if (clientCloses) {
        client.close();
    } else if (answered) {
        const auto response = client.readResponse();
        QVERIFY2(response, "expected an error response");
        QVERIFY(response->contains(QStringLiteral("error")));
        QVERIFY(!response->contains(QStringLiteral("result")));
        const QJsonObject error = response->value(QStringLiteral("error")).toObject();
        // Every error reply must carry both a class and a message, whatever the cause.
        QVERIFY(!error.value(QStringLiteral("class")).toString().isEmpty());
        QVERIFY(!error.value(QStringLiteral("message")).toString().isEmpty());
        QVERIFY2(error.value(QStringLiteral("message")).toString().contains(messagePart),
                 qPrintable(error.value(QStringLiteral("message")).toString()));
        if (staysOpen) {
            // The id is only checked for rows where the request itself could be read.
            QCOMPARE(response->value(QStringLiteral("id")).toInteger(), 8);
            const auto next =
                client.call(command(QStringLiteral("EchoString")), {QStringLiteral("sonra")}, 9);
            // A follow-up call on the same connection proves the earlier error left it usable.
            QVERIFY2(next, "the connection should stay usable");
            QCOMPARE(next->value(QStringLiteral("result")).toArray(), QJsonArray{QStringLiteral("sonra")});
        } else {
            QVERIFY2(client.waitClosed(), "the server should close the connection");
        }
    }
    // Every row, answered or not, must leave the server able to serve a fresh client.
    expectServerServes(QTest::currentDataTag());
}

void FrontTest::manyConnectionsAtOnce()
{
    // 300 connections from one address, above the server's default share; initTestCase raises the
    // limit to 1000.
    constexpr int count = 300;
    std::vector<std::unique_ptr<FrameClient>> clients;
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<FrameClient>());
        QVERIFY(clients.back()->connectTo(m_server.port()));
    }
    // All requests are out before any answer is read.
    for (int i = 0; i < count; ++i)
        QVERIFY(clients[i]->sendRequest(i, command(QStringLiteral("ReverseString")),
                                        {QString::number(i * 1000 + 12)}));
    for (int i = 0; i < count; ++i) {
        const auto response = clients[i]->readResponse();
        QVERIFY2(response, qPrintable(QString::number(i)));
        QCOMPARE(response->value(QStringLiteral("id")).toInteger(), i);
        QString expected = QString::number(i * 1000 + 12);
        // The text is ASCII digits only, so std::reverse over UTF-16 units gives the right answer.
        std::reverse(expected.begin(), expected.end());
        QCOMPARE(response->value(QStringLiteral("result")).toArray(), QJsonArray{expected});
    }
}

void FrontTest::clientLeavesWhileCallRuns()
{
    // A large echo keeps the call busy for a while; its answer has nowhere to go.
    const QString big(3 << 20, QLatin1Char('y'));
    for (int i = 0; i < 5; ++i) {
        FrameClient client;
        QVERIFY(client.connectTo(m_server.port()));
        QVERIFY(client.sendRequest(1, command(QStringLiteral("EchoString")), {big}));
        // Closing before reading leaves the reply with no reader. This is repeated 5 times.
        client.close();
    }
    expectServerServes("after clients left");
}

QTEST_GUILESS_MAIN(FrontTest)
#include "tst_front.moc"
