/*
 * Runs the server binary as a child process through ServerProcess and checks its front-door limits
 * from the client side with FrameClient: idle and per-frame timeouts, the total and per-address
 * connection caps, a shared budget for buffered bytes, shutdown on SIGTERM or SIGINT, and skipping
 * queued calls whose client has left. A request frame is a 4-byte big-endian length followed by a
 * JSON body, as echoFrameOfSize builds it. Each server slot starts its own server with only the
 * options under test and ends by requiring stop() to return 0. The last two slots run the binary
 * with command-line arguments only, and compare the README synopsis with the declared options.
 */
#include "support/serverprocess.h"

#include <app/commandline.h>
#include <storage/database.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>

using namespace kolvar::testing;

namespace {

// Opens a fresh connection for one EchoString call, so it shows whether the server still takes new
// clients. It is true only when the result is exactly the one-element array holding the sent text,
// and false when the connection fails or no response comes.
bool echoWorks(quint16 port, const QString &text = QStringLiteral("tamam"))
{
    FrameClient client;
    if (!client.connectTo(port))
        return false;
    const auto response = client.call(command(QStringLiteral("EchoString")), {text});
    return response && response->value(QStringLiteral("result")).toArray() == QJsonArray{text};
}

// A place freed by a closed connection is noticed by the server a moment later.
bool echoWorksSoon(quint16 port)
{
    // Makes up to 50 tries 50 ms apart, so it gives up after roughly 2.5 s plus the time the calls
    // take.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (echoWorks(port))
            return true;
        QTest::qWait(50);
    }
    return false;
}

// Gives an empty string when the response has no error object; callers use it only as a failure
// message.
QString errorMessage(const QJsonObject &response)
{
    return response.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}

// An EchoString request of exactly `size` bytes, framed.
QByteArray echoFrameOfSize(int size)
{
    // The head is 57 bytes and the tail 3, so size must be at least 60. For size 200 the body
    // holds 140 'x' characters and the returned frame is 204 bytes, including the length prefix.
    const QByteArray head = "{\"id\":5,\"method\":\"TServerMethods1.EchoString\",\"params\":[\"";
    const QByteArray tail = "\"]}";
    const QByteArray json = head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
    QByteArray frame(4, Qt::Uninitialized);
    // The prefix counts only the JSON body, not its own four bytes.
    qToBigEndian<quint32>(quint32(json.size()), frame.data());
    return frame + json;
}

} // namespace

// The server slots follow one pattern: start a server with one limit set, drive clients against
// it, and require that other connections are still served.
class FrontLimitsTest : public QObject
{
    Q_OBJECT

private slots:
    void idleConnectionsAreClosed_data();
    void idleConnectionsAreClosed();
    void connectionsOverTheLimitAreRefused();
    void slowFrameIsCutOff();
    void connectionsPerAddressAreCapped();
    void unreadFramesShareABudget();
    void stopSignalFinishesRunningCall_data();
    void stopSignalFinishesRunningCall();
    void callOfAClientThatLeftIsNotRun();
    void commandLine_data();
    void commandLine();
    void readmeCommandLineIsTrue();
};

void FrontLimitsTest::idleConnectionsAreClosed_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("nothing sent") << QByteArray();
    // The first four bytes announce a 32-byte body, but only the six bytes {"id": follow. The
    // connection therefore sits idle in the middle of a frame, which is the second case the
    // timeout must cover.
    QTest::newRow("half a frame") << QByteArray("\0\0\0\x20{\"id\":", 10);
}

void FrontLimitsTest::idleConnectionsAreClosed()
{
    QFETCH(QByteArray, sent);
    ServerProcess server;
    // With a one-second idle timeout, both rows expect the idle connection to be closed without
    // anything further arriving.
    QVERIFY2(server.startServe({QStringLiteral("--idle-timeout"), QStringLiteral("1")}),
             server.log().constData());

    FrameClient idle;
    QVERIFY(idle.connectTo(server.port()));
    if (!sent.isEmpty())
        QVERIFY(idle.sendRaw(sent));
    QElapsedTimer clock;
    clock.start();
    // Another connection keeps being served meanwhile.
    QVERIFY(echoWorks(server.port()));
    QVERIFY2(idle.waitClosed(6000), "idle connection still open");
    // The clock starts only after connecting and sending, so the lower bound is 700 ms rather than
    // a full second. The 6000 ms wait above leaves ample headroom.
    QVERIFY2(clock.elapsed() >= 700, qPrintable(QString::number(clock.elapsed())));
    // Closing the idle client must not affect new ones.
    QVERIFY(echoWorks(server.port()));
    QCOMPARE(server.stop(), 0);
}

void FrontLimitsTest::connectionsOverTheLimitAreRefused()
{
    ServerProcess server;
    QVERIFY2(server.startServe({QStringLiteral("--max-connections"), QStringLiteral("3")}),
             server.log().constData());

    FrameClient first, second, third;
    // Three clients fill the limit of 3 exactly.
    for (FrameClient *client : {&first, &second, &third}) {
        QVERIFY(client->connectTo(server.port()));
        // A call makes sure the server has taken the connection on.
        QVERIFY(client->call(command(QStringLiteral("EchoString")), {QStringLiteral("a")}));
    }
    FrameClient refused;
    QVERIFY(refused.connectTo(server.port())); // the kernel accepts; the server closes it
    // Within 3 s the fourth connection must be closed by the server.
    QVERIFY2(refused.waitClosed(3000), "fourth connection was kept");

    // The three admitted clients must stay fully usable after the refusal.
    for (FrameClient *client : {&first, &second, &third}) {
        const auto response = client->call(command(QStringLiteral("ReverseString")), {QStringLiteral("ab")});
        QVERIFY(response);
        QCOMPARE(response->value(QStringLiteral("result")).toArray(), QJsonArray{QStringLiteral("ba")});
    }

    // A freed place can be taken again.
    third.close();
    // echoWorks opens a new connection, which can only be admitted once the server has noticed
    // that third left.
    QVERIFY(echoWorksSoon(server.port()));
    QCOMPARE(server.stop(), 0);
}

void FrontLimitsTest::slowFrameIsCutOff()
{
    ServerProcess server;
    // The idle timeout is raised to 60 so that only the one-second frame timeout can close the
    // slow client.
    QVERIFY2(server.startServe({QStringLiteral("--frame-timeout"), QStringLiteral("1"),
                                QStringLiteral("--idle-timeout"), QStringLiteral("60")}),
             server.log().constData());

    // A byte every 100 ms keeps the connection busy but never ends the frame.
    const QByteArray frame = echoFrameOfSize(200);
    FrameClient slow;
    QVERIFY(slow.connectTo(server.port()));
    QElapsedTimer clock;
    clock.start();
    bool closed = false;
    // Sending the 204-byte frame one byte per ~100 ms would take about 20 s. The loop stops as
    // soon as the server closes the connection, which should happen after about one second.
    for (int i = 0; i < frame.size() && !closed; ++i) {
        slow.sendRaw(frame.mid(i, 1));
        closed = slow.waitClosed(100);
        // About 400 ms in, a separate client must still be answered while the slow frame is
        // pending.
        if (i == 3)
            QVERIFY(echoWorks(server.port())); // others are served meanwhile
    }
    QVERIFY2(closed, "a frame trickling in was never cut off");
    // The window allows clock slack just under the one-second limit and caps the cut at 5 s.
    QVERIFY2(clock.elapsed() >= 900 && clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));

    // A frame that arrives whole within the time is served on the same kind of connection.
    FrameClient steady;
    QVERIFY(steady.connectTo(server.port()));
    // The whole frame arrives within about 300 ms, well under the one-second limit, even though it
    // comes in two parts.
    QVERIFY(steady.sendRaw(frame.left(100)));
    QTest::qWait(300);
    QVERIFY(steady.sendRaw(frame.mid(100)));
    const auto response = steady.readResponse(5000);
    QVERIFY(response);
    QVERIFY2(!response->contains(QStringLiteral("error")), qPrintable(errorMessage(*response)));
    QCOMPARE(server.stop(), 0);
}

void FrontLimitsTest::connectionsPerAddressAreCapped()
{
    ServerProcess server;
    // A limit of 2 per address. The first three clients here all connect from the same local
    // address.
    QVERIFY2(server.startServe({QStringLiteral("--max-per-address"), QStringLiteral("2")}),
             server.log().constData());

    FrameClient first, second;
    for (FrameClient *client : {&first, &second}) {
        QVERIFY(client->connectTo(server.port()));
        QVERIFY(client->call(command(QStringLiteral("EchoString")), {QStringLiteral("a")}));
    }
    FrameClient third;
    QVERIFY(third.connectTo(server.port()));
    QVERIFY2(third.waitClosed(3000), "a third connection from the same address was kept");

    // Another address is not held back by this one's share.
    FrameClient elsewhere;
    // Binding to another loopback address gives this client a distinct source address, so it falls
    // outside the first address's share.
    QVERIFY(elsewhere.socket().bind(QHostAddress(QStringLiteral("127.0.0.2"))));
    QVERIFY(elsewhere.connectTo(server.port()));
    QVERIFY(elsewhere.call(command(QStringLiteral("EchoString")), {QStringLiteral("b")}));

    // The share comes back when a connection ends.
    second.close();
    // echoWorks connects from the same address that second used. It can get in only once that
    // share is counted back.
    QVERIFY(echoWorksSoon(server.port()));
    QCOMPARE(server.stop(), 0);
}

void FrontLimitsTest::unreadFramesShareABudget()
{
    ServerProcess server;
    // 1000 bytes of partly received frames may be held across all connections together.
    QVERIFY2(server.startServe({QStringLiteral("--max-buffered"), QStringLiteral("1000")}),
             server.log().constData());

    // Holds 804 of the 1000 bytes with the first part of its frame.
    const QByteArray big = echoFrameOfSize(900);
    FrameClient holder;
    QVERIFY(holder.connectTo(server.port()));
    // After these 804 of the 904 bytes, only 196 bytes of the budget are left.
    QVERIFY(holder.sendRaw(big.left(804)));
    // The pause lets the server read the holder's bytes before greedy starts sending.
    QTest::qWait(200);

    // Another partial frame that does not fit is refused, with a reason.
    const QByteArray other = echoFrameOfSize(500);
    FrameClient greedy;
    QVERIFY(greedy.connectTo(server.port()));
    // 804 + 300 = 1104, which exceeds the 1000-byte budget, so these 300 bytes cannot be held.
    QVERIFY(greedy.sendRaw(other.left(300)));
    const auto refusal = greedy.readResponse(5000);
    QVERIFY(refusal);
    // The refusal is sent as a normal response with an error message containing "meşgul", and then
    // the connection is closed.
    QVERIFY2(errorMessage(*refusal).contains(QStringLiteral("meşgul")), qPrintable(errorMessage(*refusal)));
    QVERIFY(greedy.waitClosed(3000));

    // Small whole frames still fit, and the holder finishes its frame.
    QVERIFY(echoWorks(server.port()));
    // The last 100 bytes complete the holder's 904-byte frame, which must then be answered without
    // error.
    QVERIFY(holder.sendRaw(big.mid(804)));
    const auto response = holder.readResponse(5000);
    QVERIFY(response);
    QVERIFY2(!response->contains(QStringLiteral("error")), qPrintable(errorMessage(*response)));

    // With the budget free again the larger frame goes through.
    FrameClient later;
    QVERIFY(later.connectTo(server.port()));
    // The full 504-byte frame, refused in part earlier, now fits because the holder's bytes have
    // been released.
    QVERIFY(later.sendRaw(other));
    const auto served = later.readResponse(5000);
    QVERIFY(served);
    QVERIFY2(!served->contains(QStringLiteral("error")), qPrintable(errorMessage(*served)));
    QCOMPARE(server.stop(), 0);
}

void FrontLimitsTest::stopSignalFinishesRunningCall_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void FrontLimitsTest::stopSignalFinishesRunningCall()
{
    QFETCH(int, signalNumber);
    ServerProcess server;
    // The 800 passed to --call-delay-ms is longer than the 200 ms wait below, so the signal is
    // meant to arrive while the call is still running.
    QVERIFY2(server.startServe({QStringLiteral("--call-delay-ms"), QStringLiteral("800")}),
             server.log().constData());

    FrameClient busy, idle;
    QVERIFY(idle.connectTo(server.port()));
    QVERIFY(busy.connectTo(server.port()));
    QVERIFY(busy.sendRequest(77, command(QStringLiteral("EchoString")), {QStringLiteral("yarım kalmasın")}));
    QTest::qWait(200); // the call is on a worker now
    ::kill(pid_t(server.pid()), signalNumber);

    const auto response = busy.readResponse(5000);
    QVERIFY2(response, server.log().constData());
    // The answer must carry request id 77 and the full result. This shows the running call
    // finished rather than being dropped.
    QCOMPARE(response->value(QStringLiteral("id")).toInteger(), 77);
    QCOMPARE(response->value(QStringLiteral("result")).toArray(),
             QJsonArray{QStringLiteral("yarım kalmasın")});
    // Both connections are closed afterwards, including the one that never sent a call.
    QVERIFY(idle.waitClosed());
    QVERIFY(busy.waitClosed());
    QVERIFY(server.process().waitForFinished(5000));
    // A normal exit with code 0 means the server finished by itself rather than being ended by the
    // signal.
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 0);
}

// Sign-ins queued behind a busy worker whose clients give up are not run;
// one whose client waits is. A failed sign-in leaves a row, so the rows say
// which ran.
void FrontLimitsTest::callOfAClientThatLeftIsNotRun()
{
    QTemporaryDir dir;
    // A fresh SQLite file in a temporary folder, so the sign-in rows counted below come only from
    // this run.
    const QString url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("kolvar.db"));
    ServerProcess server;
    // One worker, with calls held 1500 ms per --call-delay-ms, so the sign-ins below have to queue
    // behind busy's call.
    QVERIFY2(server.startServe({QStringLiteral("--db"), url, QStringLiteral("--workers"), QStringLiteral("1"),
                                QStringLiteral("--call-delay-ms"), QStringLiteral("1500")}),
             server.log().constData());

    FrameClient busy;
    QVERIFY(busy.connectTo(server.port()));
    QVERIFY(busy.sendRequest(1, command(QStringLiteral("EchoString")), {QStringLiteral("meşgul")}));
    QTest::qWait(300); // the only worker has it now
    // Every sign-in sends the same second and third arguments and differs only in the machine
    // name, so the key of each row it leaves names the client.
    const auto signIn = [](FrameClient &c, const QString &machine) {
        return c.sendRequest(2, command(QStringLiteral("GirisDogrula")),
                             {machine, QStringLiteral("KIMSE"), QStringLiteral("yanlis")});
    };
    for (int i = 0; i < 3; ++i) {
        FrameClient leaver;
        QVERIFY(leaver.connectTo(server.port()));
        QVERIFY(signIn(leaver, QStringLiteral("GIDEN-%1").arg(i)));
        // An orderly close: the request arrives first, then the end.
        leaver.socket().disconnectFromHost();
    }
    FrameClient stayer;
    QVERIFY(stayer.connectTo(server.port()));
    QVERIFY(signIn(stayer, QStringLiteral("KALAN")));
    // 15 s covers busy's delayed call plus the stayer's delayed sign-in queued after it.
    QVERIFY2(busy.readResponse(15000), server.log().constData());
    QVERIFY2(stayer.readResponse(15000), server.log().constData());

    // After both responses, the test opens the same database itself to read what the server wrote.
    const kolvar::server::Database db(*kolvar::server::DatabaseUrl::parse(url));
    kolvar::server::Query q(db, QStringLiteral("SELECT anahtar FROM giris_denemeleri WHERE kapsam = 'm' "
                                               "ORDER BY anahtar"));
    q.exec();
    QStringList ran;
    while (q.next())
        ran << q.value(0).toString();
    // Only KALAN may appear. A row for any of GIDEN-0, GIDEN-1 or GIDEN-2 would mean a call of a
    // departed client was run.
    QCOMPARE(ran, QStringList{QStringLiteral("KALAN")});
    QCOMPARE(server.stop(), 0);
}

void FrontLimitsTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outputPart");

    // Expected codes are 0 for help, 2 for usage errors, and 1 for the one row where a command
    // starts and then rejects its value.
    QTest::newRow("overview") << QStringList{"--help"} << 0 << "seed-demo";
    QTest::newRow("no command") << QStringList{} << 2 << "Usage: kolvar-server";
    QTest::newRow("unknown command") << QStringList{"yok"} << 2 << "unknown command";
    QTest::newRow("serve help") << QStringList{"serve", "--help"} << 0 << "--idle-timeout";
    QTest::newRow("add-user help") << QStringList{"add-user", "--help"} << 0 << "--account";
    // This row and the next use the same arguments as the row above; each checks a different part
    // of the same help text.
    QTest::newRow("add-user password") << QStringList{"add-user", "--help"} << 0 << "--password <PW>";
    QTest::newRow("add-user type") << QStringList{"add-user", "--help"} << 0 << "--type <N>";
    QTest::newRow("seed-demo stocks") << QStringList{"seed-demo", "--help"} << 0 << "--stocks <N>";
    QTest::newRow("register-machine id")
        << QStringList{"register-machine", "--help"} << 0 << "--machine-id <ID>";
    // Unlike the serve rows, this bad number gives exit code 1, not 2.
    QTest::newRow("stocks not a number") << QStringList{"seed-demo", "--stocks", "x"} << 1 << "--stocks";
    QTest::newRow("unknown option") << QStringList{"serve", "--yok"} << 2 << "yok";
    QTest::newRow("port not a number") << QStringList{"serve", "--port", "abc"} << 2 << "--port";
    QTest::newRow("port out of range") << QStringList{"serve", "--port", "70000"} << 2 << "--port";
    QTest::newRow("zero workers") << QStringList{"serve", "--workers", "0"} << 2 << "--workers";
    QTest::newRow("zero frame timeout")
        << QStringList{"serve", "--frame-timeout", "0"} << 2 << "--frame-timeout";
    QTest::newRow("zero per address")
        << QStringList{"serve", "--max-per-address", "0"} << 2 << "--max-per-address";
    QTest::newRow("tiny buffer budget")
        << QStringList{"serve", "--max-buffered", "8"} << 2 << "--max-buffered";
    QTest::newRow("zero web threads") << QStringList{"serve", "--web-threads", "0"} << 2 << "--web-threads";
    QTest::newRow("zero web request timeout")
        << QStringList{"serve", "--web-request-timeout", "0"} << 2 << "--web-request-timeout";
    QTest::newRow("zero web per address")
        << QStringList{"serve", "--web-max-per-address", "0"} << 2 << "--web-max-per-address";
    QTest::newRow("negative idle timeout")
        << QStringList{"serve", "--idle-timeout", "-1"} << 2 << "--idle-timeout";
    QTest::newRow("certificate without key")
        << QStringList{"serve", "--tls-cert", "server.pem"} << 2 << "--tls-cert and --tls-key";
    QTest::newRow("certificate missing") << QStringList{"serve", "--tls-cert", "/nonexistent/server.pem",
                                                        "--tls-key", "/nonexistent/server.key"}
                                         << 2 << "cannot read /nonexistent/server.pem";
    // The README is a readable file that is not PEM, so the error must mention the certificate
    // rather than a read failure.
    QTest::newRow("certificate not PEM") << QStringList{"serve", "--tls-cert", KOLVAR_SOURCE_DIR "/README.md",
                                                        "--tls-key", KOLVAR_SOURCE_DIR "/README.md"}
                                         << 2 << "certificate";
    QTest::newRow("trusted proxy not an address")
        << QStringList{"serve", "--trusted-proxy", "127.0.0.1,balancer"} << 2 << "--trusted-proxy";
}

void FrontLimitsTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, outputPart);
    QProcess process;
    process.start(ServerProcess::binary(), arguments);
    QVERIFY(process.waitForFinished(10000));
    const QString output =
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY2(output.contains(outputPart), qPrintable(output));
}

// The synopsis in the README names only options the commands have, and no
// command declares an option twice (the parser would drop the second).
void FrontLimitsTest::readmeCommandLineIsTrue()
{
    QFile readme(QStringLiteral(KOLVAR_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    kolvar::server::CommandLine commands;
    const auto optionNames = [](const kolvar::server::Command &cmd) {
        QStringList names;
        for (const QCommandLineOption &o : cmd.options)
            names += o.names();
        return names;
    };
    // Matches synopsis lines indented by exactly four spaces. It captures the command name, and
    // the rest of the line is captured so its options can be checked.
    const QRegularExpression line(QStringLiteral("^    kolvar-server ([a-z-]+)(.*)$"),
                                  QRegularExpression::MultilineOption);
    // The option name is captured without its dashes, which is the form
    // QCommandLineOption::names() returns.
    const QRegularExpression option(QStringLiteral("--([a-z-]+)"));
    int lines = 0;
    for (const QRegularExpressionMatch &m : line.globalMatch(text)) {
        ++lines;
        // find gives null for a command the CommandLine does not have, which fails the check with
        // the README line as the message.
        const kolvar::server::Command *cmd = commands.find(m.captured(1));
        QVERIFY2(cmd, qPrintable(m.captured(0)));
        const QStringList names = optionNames(*cmd);
        for (const QRegularExpressionMatch &o : option.globalMatch(m.captured(2)))
            QVERIFY2(names.contains(o.captured(1)), qPrintable(m.captured(0)));
    }
    // There must be at least as many synopsis lines as commands. This checks counts only, not that
    // every command appears.
    QVERIFY(lines >= commands.commands().size());
    for (const kolvar::server::Command &cmd : commands.commands()) {
        QStringList names = optionNames(cmd);
        // A name is counted once per option that declares it, so removeDuplicates shrinks the list
        // when two options share a name.
        const qsizetype declared = names.size();
        names.removeDuplicates();
        QVERIFY2(names.size() == declared, qPrintable(cmd.name));
    }
}

QTEST_GUILESS_MAIN(FrontLimitsTest)
#include "tst_front_limits.moc"
