// Mail from the methods and the web form reaches an SMTP relay from the
// running server: a local sink stands in for the relay.
#include "support/serverprocess.h"
#include "support/testdatabase.h"

#include <demo/demodata.h>
#include <mail/mailtext.h>
#include <mail/outboxworker.h>
#include <methods/authpassword.h>
#include <storage/database.h>
#include <storage/outbox.h>
#include <storage/settings.h>

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace kolvar::server;
using namespace kolvar::testing;

namespace {

// The SMTP sink of support/smtpsink.py on a free port.
class SmtpSink
{
public:
    // Stops the sink when the object goes away, so a test that returns early on a failed QVERIFY
    // still ends the child process.
    ~SmtpSink() { stop(); }
    // Maps the flag to the "refuse" or "accept" mode of the script; port 0 means any free port.
    bool start(bool refuse, quint16 port = 0) { return start(refuse ? "refuse" : "accept", port); }
    bool start(const char *mode, quint16 port = 0)
    {
        // A port of 0 takes a free one; survivesRestart passes a fixed port so the sink can take
        // an address the settings already name.
        m_port = port ? port : ServerProcess::freePort();
        // Debian's interpreter, which sees python3-aiosmtpd.
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                                   ? QStringLiteral("/usr/bin/python3")
                                   : QStringLiteral("python3");
        // The script gets the port, the temporary directory where it writes received mail and its
        // logs, and the mode.
        m_process.start(python, {QStringLiteral(KOLVAR_SOURCE_DIR "/tests/appserver/support/smtpsink.py"),
                                 QString::number(m_port), m_dir.path(), QString::fromLatin1(mode)});
        // Returns true only after the script's first full line starts with "ready", so no test
        // connects before the sink listens.
        if (!m_process.waitForStarted(10000))
            return false;
        // The loop is needed because a read may bring part of a line; each wait gives up after 15
        // s without data.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(15000))
                return false;
        }
        return m_process.readLine().startsWith("ready");
    }
    // Returns at once if nothing runs, so calling it more than once does no harm.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        // A polite terminate first, a kill after 5 s without exit; the last wait collects the
        // killed process.
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    quint16 port() const { return m_port; }
    // Reads every *.eml file in name order, one entry per received message; a file that cannot be
    // opened is skipped.
    QList<QByteArray> messages() const
    {
        QList<QByteArray> out;
        for (const QString &name :
             QDir(m_dir.path()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
            QFile f(m_dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                out << f.readAll();
        }
        return out;
    }
    // Empty when the sink wrote no login.log, which relayLogin reads as no login ever tried.
    QString logins() const
    {
        QFile f(m_dir.filePath(QStringLiteral("login.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Counts the lines the sink wrote to rcpt.log, 0 when the file is absent; refusingRelay
    // compares it with the number of attempts.
    int recipientsAsked() const
    {
        QFile f(m_dir.filePath(QStringLiteral("rcpt.log")));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }

private:
    // Holds everything the sink writes; removed with the object, after the destructor has stopped
    // the process.
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// The decoded subject and body, and the Content-Type value as written.
struct Parsed {
    QString subject, body, contentType;
};

// Headers unfolded, encoded words and the base64 body decoded.
Parsed parse(const QByteArray &message)
{
    Parsed p;
    // Headers and body are split at the first empty line.
    const qsizetype split = message.indexOf("\r\n\r\n");
    QByteArray head = message.left(split);
    // Unfolds continuation lines (CRLF then a space), so a subject spread over several encoded
    // words reads as one line.
    head.replace("\r\n ", " ");
    for (const QByteArray &line : head.split('\n')) {
        // Splitting on '\n' leaves a trailing '\r' on each line; trimmed() removes it.
        const QByteArray l = line.trimmed();
        if (l.startsWith("Subject: ")) {
            // Each =?UTF-8?B?…?= word is base64-decoded and the bytes are joined before UTF-8
            // decoding, so a multibyte letter cut between two words still comes out whole.
            static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?="));
            // Drops the 9 characters of "Subject: ".
            const QString raw = QString::fromLatin1(l.mid(9));
            QByteArray bytes;
            auto it = word.globalMatch(raw);
            // A subject without encoded words, such as "Birinci", is taken as it stands.
            if (!it.hasNext())
                bytes = raw.toUtf8();
            while (it.hasNext())
                bytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
            p.subject = QString::fromUtf8(bytes);
        } else if (l.startsWith("Content-Type: ")) {
            // Drops the 14 characters of "Content-Type: ".
            p.contentType = QString::fromLatin1(l.mid(14));
        }
    }
    // Skips the 4 bytes of the empty line; line breaks inside the base64 body are removed before
    // decoding.
    QByteArray body = message.mid(split + 4);
    body.replace("\r\n", "");
    p.body = QString::fromUtf8(QByteArray::fromBase64(body));
    return p;
}

void relayAt(Database &db, quint16 port)
{
    writeSetting(db, QStringLiteral("smtp_host"), QStringLiteral("127.0.0.1"));
    writeSetting(db, QStringLiteral("smtp_port"), QString::number(port));
    writeSetting(db, QStringLiteral("mail_from"), QStringLiteral("b2b@kolvar.test"));
}

// Reports Waiting for a number that is not listed, so a polling QTRY keeps waiting instead of
// failing.
MailStatus statusOf(Database &db, qint64 no)
{
    for (const OutboxMail &m : outboxMails(db))
        if (m.no == no)
            return m.status;
    return MailStatus::Waiting;
}

// Appended to the server's arguments: a short poll interval and retry delay keep the process tests
// inside their timeouts.
const QStringList kFast{QStringLiteral("--mail-poll-ms"), QStringLiteral("100"),
                        QStringLiteral("--mail-retry-delay"), QStringLiteral("1")};

} // namespace

class tst_Outbox : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test function, so every later row uses this setting.
    void initTestCase() { setFastPasswordHashing(true); }

    void commaText_data();
    void commaText();
    void noHeaderInjection_data();
    void noHeaderInjection();
    void retryDelay_data();
    void retryDelay();
    // Rows from addBackendRows fill the "backend" column, so the test runs once per storage
    // backend.
    void attemptsAndBackoff_data() { addBackendRows(); }
    void attemptsAndBackoff();

    void deliveredOnce_data() { addBackendRows(); }
    void deliveredOnce();
    void refusingRelay_data() { addBackendRows(); }
    void refusingRelay();
    void relayLogin_data();
    void relayLogin();
    void survivesRestart_data() { addBackendRows(); }
    void survivesRestart();
};

// Items split at commas become lines; a quoted item keeps its commas and a doubled quote gives one
// quote. For example, "a,,b," gives an empty middle line and a trailing newline.
void tst_Outbox::commaText_data()
{
    QTest::addColumn<QString>("comma");
    QTest::addColumn<QString>("lines");
    QTest::newRow("quoted line") << "Merhaba,\"Sipariş no 5\""
                                 << "Merhaba\nSipariş no 5";
    QTest::newRow("empty items") << "a,,b,"
                                 << "a\n\nb\n";
    QTest::newRow("doubled quote and comma") << "\"5\"\" jant, ön\""
                                             << "5\" jant, ön";
}

void tst_Outbox::commaText()
{
    QFETCH(QString, comma);
    QFETCH(QString, lines);
    QCOMPARE(commaTextLines(comma), lines);
}

// Each row hides a CRLF or a bare LF followed by a Bcc header in the recipient or in the subject.
void tst_Outbox::noHeaderInjection_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("subject");
    QTest::newRow("recipient") << "a@kolvar.test\r\nBcc: x@evil.test"
                               << "Konu";
    QTest::newRow("subject") << "a@kolvar.test"
                             << "Konu\r\nBcc: x@evil.test";
    QTest::newRow("Turkish subject") << "a@kolvar.test"
                                     << "Şifre\nBcc: x@evil.test";
}

// Texts typed by users never start a header of their own.
void tst_Outbox::noHeaderInjection()
{
    QFETCH(QString, to);
    QFETCH(QString, subject);
    const QByteArray m =
        mimeMessage(QStringLiteral("b2b@kolvar.test"), to, mailSubject(subject, QStringLiteral("FİRMA")),
                    QStringLiteral("Metin"), QDateTime::currentDateTimeUtc(), QStringLiteral("id@x"));
    // Only the header block is checked; no line in it may begin with "Bcc".
    const QByteArray head = m.left(m.indexOf("\r\n\r\n"));
    for (const QByteArray &line : head.split('\n'))
        QVERIFY2(!line.startsWith("Bcc"), head.constData());
    // The two counts are equal only if every '\n' comes after a '\r'.
    QCOMPARE(head.count("\r\n") + 1, head.count('\n') + 1); // no bare line feeds
}

// With the default policy the rows fix the delay: 60 after one attempt, 240 after three (60×2×2),
// and 3600 after twelve, where doubling would pass the cap.
void tst_Outbox::retryDelay_data()
{
    QTest::addColumn<int>("attempts");
    QTest::addColumn<qint64>("delay");
    QTest::newRow("after the first") << 1 << qint64(60);
    QTest::newRow("doubled") << 3 << qint64(240);
    QTest::newRow("capped") << 12 << qint64(3600);
}

void tst_Outbox::retryDelay()
{
    QFETCH(int, attempts);
    QFETCH(qint64, delay);
    QCOMPARE(kolvar::server::retryDelay(DeliveryPolicy{}, attempts), delay);
}

// In one process with a stand-in relay: an attempt only when its time has
// come, the answer kept, the mail given up after the last attempt.
void tst_Outbox::attemptsAndBackoff()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    Database &db = t->db();
    // A fixed start time, because deliverDue takes the current time as an argument; the steps
    // below are exact seconds from it.
    const qint64 t0 = 1'800'000'000;
    // Enqueued with t0 as its time, so it is due at once.
    const qint64 no = enqueueMail(db, QStringLiteral("a@kolvar.test"), QStringLiteral("Konu"),
                                  QStringLiteral("Gövde"), 0, t0);
    QStringList tried;
    const SmtpSend refuse = [&tried](const SmtpSettings &, const QString &to, const QByteArray &) {
        tried << to;
        return SmtpResult{false, QStringLiteral("451 4.3.0 try later")};
    };
    // The steps below show three attempts and a first delay of 10 s that then doubles. The mail is
    // tried at t0, t0+10 and t0+30; at t0+9 and t0+29 it is one second early.
    const DeliveryPolicy policy{3, 10, 3600, 100};
    QCOMPARE(deliverDue(db, policy, t0, refuse), 0); // no relay configured: the mail waits
    relayAt(db, 2525);
    QCOMPARE(deliverDue(db, policy, t0, refuse), 1);
    QCOMPARE(deliverDue(db, policy, t0 + 9, refuse), 0);
    QCOMPARE(deliverDue(db, policy, t0 + 10, refuse), 1);
    QCOMPARE(deliverDue(db, policy, t0 + 29, refuse), 0);
    QCOMPARE(deliverDue(db, policy, t0 + 30, refuse), 1);
    // After the third failure the mail is Failed, so even much later nothing is tried.
    QCOMPARE(deliverDue(db, policy, t0 + 100000, refuse), 0);
    QCOMPARE(tried.size(), 3);
    const OutboxMail m = outboxMails(db).first();
    QCOMPARE(m.no, no);
    QCOMPARE(m.status, MailStatus::Failed);
    QCOMPARE(m.attempts, 3);
    // The relay's last answer is kept as the error text.
    QCOMPARE(m.error, QStringLiteral("451 4.3.0 try later"));
}

void tst_Outbox::deliveredOnce()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    // Seeds the DEMO-BAYI account used for the sign-in below.
    demo::seedDemo(t->db(), {20, 2, 2});
    SmtpSink sink;
    QVERIFY(sink.start(false));
    relayAt(t->db(), sink.port());

    ServerProcess server;
    // The server runs as a separate process on the same database, with the fast flags.
    QVERIFY2(server.startServe(QStringList{QStringLiteral("--db"), t->url()} + kFast),
             server.log().constData());
    FrameClient client;
    QVERIFY(client.connectTo(server.port()));
    QVERIFY(
        client.sendRequest(1, command(QStringLiteral("GirisDogrula")),
                           {QStringLiteral("DEMO-BAYI"), QStringLiteral("BAYI"), QStringLiteral("1234")}));
    // The sign-in answer must carry a session token; the mail request below sends it.
    const auto signedIn = client.readResponse(20000);
    QVERIFY2(signedIn && signedIn->contains(QStringLiteral("session")), server.log().constData());
    const QString token = signedIn->value(QStringLiteral("session")).toString();
    // The fields are positional. The checks below show the third, fourth, sixth and seventh items
    // ending up as labelled lines and the last, comma text, as the body's opening lines, while the
    // item holding "gizli" stays out.
    const QJsonArray form{QStringLiteral("PC-1"),
                          QStringLiteral("Sipariş ğüşıöç"),
                          QStringLiteral("ÖZTÜRK OTO"),
                          QStringLiteral("Çarşı Cd. 5"),
                          QString(),
                          QStringLiteral("Üsküdar"),
                          QStringLiteral("İSTANBUL"),
                          QStringLiteral("0216"),
                          QString(),
                          QString(),
                          QString(),
                          QStringLiteral("Ayşe"),
                          QStringLiteral("BAYI"),
                          QStringLiteral("gizli-şifre"),
                          QStringLiteral("a@b.test"),
                          QString(),
                          QStringLiteral("Merhaba,\"Sipariş no 5\"")};
    QVERIFY(client.sendRequest(2, command(QStringLiteral("MailGonserCariNormal")), form, token));
    const auto sent = client.readResponse(20000);
    QVERIFY2(sent && sent->contains(QStringLiteral("result")), server.log().constData());

    // Waits first for the sink to receive the mail, then for the database to mark it Sent.
    QTRY_COMPARE_WITH_TIMEOUT(sink.messages().size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(outboxMails(t->db()).first().status, MailStatus::Sent, 10000);
    QTest::qWait(600); // several more passes of the worker
    // Still one after those passes, so a Sent mail is not delivered again.
    QCOMPARE(sink.messages().size(), 1);

    const Parsed p = parse(sink.messages().first());
    // The subject is "Bayi Maili: " followed by the firm name and the form's second item.
    QCOMPARE(p.subject, QStringLiteral("Bayi Maili: ÖZTÜRK OTO - Sipariş ğüşıöç"));
    QCOMPARE(p.contentType, QStringLiteral("text/plain; charset=UTF-8"));
    // The comma text becomes lines with CRLF endings, then an empty line comes before the labelled
    // fields.
    QVERIFY2(p.body.startsWith(QStringLiteral("Merhaba\r\nSipariş no 5\r\n\r\n")), qPrintable(p.body));
    for (const QString &line : {QStringLiteral("Firma Adı: ÖZTÜRK OTO"), QStringLiteral("Adres: Çarşı Cd. 5"),
                                QStringLiteral("İlçe: Üsküdar"), QStringLiteral("Şehir: İSTANBUL")})
        QVERIFY2(p.body.contains(line + QStringLiteral("\r\n")), qPrintable(line));
    QVERIFY(!p.body.contains(QStringLiteral("gizli")));
    QVERIFY(!p.body.contains(QStringLiteral("Fax:"))); // empty fields are left out
    QCOMPARE(server.stop(), 0);
}

void tst_Outbox::refusingRelay()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    SmtpSink sink;
    // In refuse mode the sink answers with the 550 relaying-denied reply checked below.
    QVERIFY(sink.start(true));
    relayAt(t->db(), sink.port());
    const qint64 no = enqueueMail(t->db(), QStringLiteral("kimse@kolvar.test"), QStringLiteral("Konu"),
                                  QStringLiteral("Metin"), 0, QDateTime::currentSecsSinceEpoch());
    ServerProcess server;
    // --mail-attempts 3 sets the limit the checks below expect.
    QVERIFY2(server.startServe(QStringList{QStringLiteral("--db"), t->url(),
                                           QStringLiteral("--mail-attempts"), QStringLiteral("3")} +
                               kFast),
             server.log().constData());
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(t->db(), no), MailStatus::Failed, 30000);
    const OutboxMail m = outboxMails(t->db()).first();
    QCOMPARE(m.attempts, 3);
    // The stored error begins with the relay's reply text.
    QVERIFY2(m.error.startsWith(QStringLiteral("550 5.7.1 Relaying denied")), qPrintable(m.error));
    // One logged recipient per attempt: each of the three attempts reached the recipient step.
    QCOMPARE(sink.recipientsAsked(), 3);
    // Waits well past the retry delay from kFast; an unchanged count shows no fourth attempt.
    QTest::qWait(1500);
    QCOMPARE(sink.recipientsAsked(), 3); // given up
    QVERIFY(sink.messages().isEmpty());
    QCOMPARE(server.stop(), 0);

    // The same binary's outbox command lists the queue; its output shows the status, the attempt
    // count and the relay's answer prefixed with "relay: ".
    QProcess list;
    list.start(ServerProcess::binary(), {QStringLiteral("outbox"), QStringLiteral("--db"), t->url()});
    QVERIFY(list.waitForFinished(30000));
    const QString listed = QString::fromUtf8(list.readAllStandardOutput());
    QVERIFY2(listed.contains(QStringLiteral("[failed, 3 attempt(s)]")), qPrintable(listed));
    QVERIFY2(listed.contains(QStringLiteral("relay: 550 5.7.1 Relaying denied")), qPrintable(listed));
}

void tst_Outbox::relayLogin_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("startTls");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("answer");
    // The answer column is a prefix of the stored error, and an empty prefix matches any text.
    QTest::newRow("right password") << "gizli" << false << true << "";
    QTest::newRow("wrong password") << "yanlis" << false << false << "535";
    // Never in clear text when encryption was asked for.
    QTest::newRow("STARTTLS wanted, relay has none") << "gizli" << true << false << "";
}

// A relay that wants a login gets the configured one; a refused login is
// the relay's answer of a failed attempt; a relay that cannot encrypt gets
// nothing when encryption is configured.
void tst_Outbox::relayLogin()
{
    QFETCH(QString, password);
    QFETCH(bool, startTls);
    QFETCH(bool, sent);
    QFETCH(QString, answer);
    // Runs only on the sqlite backend.
    KOLVAR_TEST_DATABASE(t, QStringLiteral("sqlite"));
    SmtpSink sink;
    // In login mode the sink asks for a login and writes each try to login.log.
    QVERIFY(sink.start("login"));
    relayAt(t->db(), sink.port());
    writeSetting(t->db(), QStringLiteral("smtp_user"), QStringLiteral("kolvar"));
    writeSetting(t->db(), QStringLiteral("smtp_password"), password);
    writeSetting(t->db(), QStringLiteral("smtp_starttls"),
                 startTls ? QStringLiteral("1") : QStringLiteral("0"));
    enqueueMail(t->db(), QStringLiteral("a@kolvar.test"), QStringLiteral("Konu"), QStringLiteral("Metin"), 0,
                QDateTime::currentSecsSinceEpoch());
    // Allows a single attempt, so a failure goes straight to Failed.
    const DeliveryPolicy once{1, 1, 1, 100};
    QCOMPARE(deliverDue(t->db(), once, QDateTime::currentSecsSinceEpoch()), 1);
    const OutboxMail m = outboxMails(t->db()).first();
    QCOMPARE(m.status, sent ? MailStatus::Sent : MailStatus::Failed);
    QCOMPARE(sink.messages().size(), sent ? 1 : 0);
    // With STARTTLS asked for, no login reaches a sink that cannot encrypt; otherwise login.log
    // records the user with "ok" or "refused".
    if (startTls)
        QVERIFY2(sink.logins().isEmpty(), qPrintable(sink.logins()));
    else
        QVERIFY2(sink.logins().contains(QStringLiteral("kolvar ") + (sent ? "ok" : "refused")),
                 qPrintable(sink.logins()));
    QVERIFY2(m.error.startsWith(answer), qPrintable(m.error));
    // Ties success to an empty error. For example, the wrong password leaves a non-empty error
    // starting with "535".
    QCOMPARE(m.error.isEmpty(), sent);
}

// Mail waiting when the server stops, and mail put in while it is down, go
// out once after it starts again.
void tst_Outbox::survivesRestart()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    // The port is taken now, but nothing listens on it until the sink starts, so the first
    // server's attempts fail.
    const quint16 port = ServerProcess::freePort();
    relayAt(t->db(), port); // nothing listens there yet
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    enqueueMail(t->db(), QStringLiteral("a@kolvar.test"), QStringLiteral("Birinci"), QStringLiteral("1"), 0,
                now);
    {
        ServerProcess server;
        QVERIFY2(server.startServe(QStringList{QStringLiteral("--db"), t->url()} + kFast),
                 server.log().constData());
        // Waits until at least one attempt has been recorded before stopping.
        QTRY_VERIFY_WITH_TIMEOUT(outboxMails(t->db()).first().attempts >= 1, 20000);
        QCOMPARE(server.stop(), 0);
    }
    // A failed attempt with attempts left keeps the mail Waiting across the stop.
    QCOMPARE(outboxMails(t->db()).first().status, MailStatus::Waiting);
    enqueueMail(t->db(), QStringLiteral("b@kolvar.test"), QStringLiteral("İkinci"), QStringLiteral("2"), 0,
                now);

    SmtpSink sink;
    // The sink takes the port the settings already point at.
    QVERIFY(sink.start(false, port));
    ServerProcess server;
    QVERIFY2(server.startServe(QStringList{QStringLiteral("--db"), t->url()} + kFast),
             server.log().constData());
    // Waits for this list to empty, then 500 ms more so that a repeated send would show up.
    QTRY_COMPARE_WITH_TIMEOUT(outboxMails(t->db(), true).size(), 0, 30000);
    QTest::qWait(500);
    QStringList subjects;
    for (const QByteArray &m : sink.messages())
        subjects << parse(m).subject;
    subjects.sort();
    // Exactly these two subjects after sorting means each mail went out once.
    QCOMPARE(subjects, (QStringList{QStringLiteral("Birinci"), QStringLiteral("İkinci")}));
    QCOMPARE(server.stop(), 0);
}

QTEST_GUILESS_MAIN(tst_Outbox)
#include "tst_outbox.moc"
