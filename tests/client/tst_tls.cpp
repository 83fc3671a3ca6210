/*
 * Tests the TLS link between the client and a real kolvar-server. initTestCase generates two
 * certificate sets into a temporary directory, then starts one TLS server and one plain server,
 * each on its own ports and sqlite database. The test functions share these two servers and that
 * directory: they check which certificate authorities the client accepts, that a refusal stops the
 * retries, that a plain client and a TLS server (and the reverse) fail fast, session resumption as
 * seen in the server's log, HTTPS on the web port, and how settings files merge. Each TlsServer
 * stops its process in its destructor.
 */
#include "support/fakeserver.h"

#include <platform/connection/dsconnection.h>
#include <server/adresler.h>
#include <server/baglanti.h>
#include <signin/disip.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace kolvar;

namespace {

// Every call in these tests goes through EchoString, whose single string result comes back equal
// to the argument when the link works.
const MethodDef &echoMethod()
{
    return *findMethod(QStringLiteral("EchoString"));
}

bool listening(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    return probe.waitForConnected(200);
}

// kolvar-server on loopback with the given extra serve options; its log is
// kept, with the front's debug lines (TLS handshakes) switched on.
class TlsServer
{
public:
    // Runs the binary twice on the same QProcess. "init" must create the sqlite database and exit
    // 0 within 60 s, and only then does "serve" start in the background. The server counts as
    // ready once its main port accepts, polled every 50 ms for up to 30 s. On any failure *error
    // gets the process output or error string and false is returned, so error must not be null.
    bool start(const QString &dbPath, const QStringList &extra, QString *error)
    {
        port = test::FakeServer::unusedPort();
        webPort = test::FakeServer::unusedPort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Turns on the kolvar.front debug category so handshake lines, including the "resumed"
        // ones counted by laterConnectionsResume, reach the log.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kolvar.front.debug=true"));
        process.setProcessEnvironment(env);
        // Merging stderr into stdout lets a single readAll report failures whichever channel they
        // were printed on.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(KOLVAR_SERVER_BIN), QStringList{"init", "--db", "sqlite:" + dbPath});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            *error = QString::fromUtf8(process.readAll());
            return false;
        }
        process.start(QStringLiteral(KOLVAR_SERVER_BIN),
                      QStringList{"serve", "--db", "sqlite:" + dbPath, "--listen", "127.0.0.1", "--port",
                                  QString::number(port), "--web-port", QString::number(webPort)} +
                          extra);
        if (!process.waitForStarted()) {
            *error = process.errorString();
            return false;
        }
        QDeadlineTimer deadline(30000);
        while (!listening(port)) {
            // Checking the state as well ends the wait at once if serve exits early, for example
            // on a bad certificate path, rather than after the full 30 s.
            if (deadline.hasExpired() || process.state() != QProcess::Running) {
                *error = QString::fromUtf8(process.readAll());
                return false;
            }
            QThread::msleep(50);
        }
        return true;
    }
    // readAll returns only bytes not yet read, so each call appends to m_log and returns
    // everything collected so far.
    QByteArray log()
    {
        m_log += process.readAll();
        return m_log;
    }
    ~TlsServer()
    {
        process.terminate();
        // terminate first, then kill after 5 s; the last wait collects the killed process.
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
    quint16 port = 0;
    quint16 webPort = 0;

private:
    QByteArray m_log;
};

// The 5 s connect and read limits bound how long a failing case can hang. An empty caFile passes
// no authority file.
std::unique_ptr<DSConnection> connectionTo(quint16 port, bool tls, const QString &caFile)
{
    auto c = std::make_unique<DSConnection>();
    c->setHostName(QStringLiteral("127.0.0.1"));
    c->setPort(port);
    c->setUseTls(tls);
    c->setCaFile(caFile);
    c->setConnectTimeout(5000);
    c->setReadTimeout(5000);
    return c;
}

} // namespace

class TestTls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Each run writes a separate certificate set for "localhost" into its own directory. The
        // server uses good/server.pem and good/server.key, so only good/ca.pem vouches for it, and
        // other/ca.pem is a different authority.
        for (const QString &name : {QStringLiteral("good"), QStringLiteral("other")}) {
            QProcess make;
            make.setProcessChannelMode(QProcess::MergedChannels);
            make.start(QStringLiteral("bash"), {QStringLiteral(KOLVAR_SOURCE_DIR "/scripts/tls-testcert.sh"),
                                                m_dir.filePath(name), QStringLiteral("localhost")});
            QVERIFY(make.waitForFinished(30000));
            QVERIFY2(make.exitCode() == 0, make.readAll().constData());
        }
        QString error;
        // Each server gets its own database file, and only the TLS one gets certificate options.
        QVERIFY2(m_tls.start(m_dir.filePath("tls.db"),
                             {"--tls-cert", m_dir.filePath("good/server.pem"), "--tls-key",
                              m_dir.filePath("good/server.key")},
                             &error),
                 qPrintable(error));
        QVERIFY2(m_plain.start(m_dir.filePath("plain.db"), {}, &error), qPrintable(error));
    }

    // What the client makes of the server's certificate: only an authority
    // it was told to trust makes a connection.
    void certificateIsVerified_data()
    {
        QTest::addColumn<QString>("caFile");
        // A non-empty refusal is matched as a prefix of the exception text.
        QTest::addColumn<QString>("refusal"); // empty: the call goes through
        QTest::newRow("the server's authority") << "good/ca.pem"
                                                << "";
        QTest::newRow("another authority") << "other/ca.pem"
                                           << "Sunucunun sertifikası doğrulanamadı";
        QTest::newRow("the system's store") << ""
                                            << "Sunucunun sertifikası doğrulanamadı";
        QTest::newRow("authority file missing") << "none/ca.pem"
                                                << "Sertifika dosyası okunamadı";
        // This resolves to the TLS server's database, a file that exists but holds no PEM, which
        // sets it apart from the missing-file row.
        QTest::newRow("authority file not PEM") << "good/../tls.db"
                                                << "Sertifika dosyası okunamadı";
    }
    void certificateIsVerified()
    {
        QFETCH(QString, caFile);
        QFETCH(QString, refusal);
        // An empty row stays empty instead of becoming a path into m_dir, so no authority file is
        // set at all.
        auto c = connectionTo(m_tls.port, true, caFile.isEmpty() ? QString() : m_dir.filePath(caFile));
        if (refusal.isEmpty()) {
            const Response r = c->call(echoMethod(), {WireValue(QStringLiteral("güvenli"))});
            QVERIFY(!r.isError);
            QCOMPARE(std::get<QString>(r.results.value(0)), QStringLiteral("güvenli"));
            return;
        }
        // A refused certificate surfaces as a thrown CertificateError, not as an error Response.
        try {
            c->call(echoMethod(), {WireValue(QStringLiteral("x"))});
            QFAIL("an unverified server was talked to");
        } catch (const CertificateError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(refusal), e.what());
        }
        // The refusal leaves the connection closed.
        QVERIFY(!c->isOpen());
    }

    // A refused certificate is not tried eleven times, and its reason
    // reaches the one who asked.
    void refusedCertificateEndsTheAttempts()
    {
        int pauses = 0;
        // Counts the pauses BaglantiKur takes between attempts. Zero means it stopped after the
        // first attempt.
        setRetryPause([&pauses](int) { ++pauses; });
        auto c = connectionTo(m_tls.port, true, m_dir.filePath("other/ca.pem"));
        QString reason;
        QVERIFY(!BaglantiKur(c.get(), Bildir::Hayir, &reason));
        // The hook is reset before the checks, because a failing QCOMPARE returns early and would
        // otherwise leave it installed for later tests.
        setRetryPause({});
        QCOMPARE(pauses, 0);
        QVERIFY2(reason.contains(QStringLiteral("doğrulanamadı")), qPrintable(reason));
    }

    // Each side talking the other's language fails at once with a message,
    // and the server goes on serving.
    void plainAndTlsMismatch()
    {
        auto plainToTls = connectionTo(m_tls.port, false, {});
        // A plain client on the TLS port gets an error Response, not an exception, whose message
        // names TLS.
        const Response r = plainToTls->call(echoMethod(), {WireValue(QStringLiteral("x"))});
        QVERIFY(r.isError);
        QVERIFY2(r.errorMessage.contains(QStringLiteral("TLS")), qPrintable(r.errorMessage));

        auto tlsToPlain = connectionTo(m_plain.port, true, m_dir.filePath("good/ca.pem"));
        QElapsedTimer clock;
        clock.start();
        // Failing in under 4 s, below the 5 s connect and read limits, shows the mismatch is
        // detected rather than merely timing out.
        QVERIFY_THROWS_EXCEPTION(ConnectionError, tlsToPlain->open());
        QVERIFY(clock.elapsed() < 4000);

        // The TLS server still answers after both mismatched clients.
        auto good = connectionTo(m_tls.port, true, m_dir.filePath("good/ca.pem"));
        QVERIFY(!good->call(echoMethod(), {WireValue(QStringLiteral("x"))}).isError);
    }

    // A connection per call does not pay a full handshake every time: the
    // next connection of the same client (or a clone) resumes the session.
    void laterConnectionsResume()
    {
        auto first = connectionTo(m_tls.port, true, m_dir.filePath("good/ca.pem"));
        // The first call drains the output so far, and the second gives the baseline count of
        // "resumed".
        m_tls.log();
        const qsizetype resumedBefore = m_tls.log().count("resumed");
        // Three clones plus first's own call make four connections. The earliest of them has no
        // session to resume, so at least three "resumed" lines are expected.
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<DSConnection> c = first->clone();
            QVERIFY(!c->call(echoMethod(), {WireValue(QString::number(i))}).isError);
            c->close();
        }
        first->call(echoMethod(), {WireValue(QStringLiteral("x"))});
        // Gives the server time to write its log lines before they are read.
        QTest::qWait(200);
        const QByteArray log = m_tls.log();
        QVERIFY2(log.count("resumed") - resumedBefore >= 3, log.right(2000).constData());
    }

    // The web host serves HTTPS with the same certificate, and the client's
    // ip.php request follows the TLS settings.
    void webHostSpeaksHttps()
    {
        // The global addresses are saved and restored at the end before any check, so a failure
        // cannot leak these TLS settings into later tests.
        const Adresler before = adresler();
        const QString host = QStringLiteral("127.0.0.1:%1").arg(m_tls.webPort);
        Adresler a = before;
        a.tls = true;
        a.caDosyasi = m_dir.filePath("good/ca.pem");
        setAdresler(a);
        const std::optional<QString> ip = IpSayfasiAl(host);
        a.caDosyasi = m_dir.filePath("other/ca.pem");
        setAdresler(a);
        // The shorter explicit limits apply because this call and the next are expected to fail.
        const std::optional<QString> untrusted = IpSayfasiAl(host, 1500, 3000);
        a.tls = false;
        setAdresler(a);
        const std::optional<QString> plain = IpSayfasiAl(host, 1500, 3000);
        setAdresler(before);
        QCOMPARE(ip.value_or(QStringLiteral("(no answer)")).trimmed(), QStringLiteral("127.0.0.1"));
        QVERIFY(!untrusted);
        QVERIFY(!plain);
    }

    // The settings files override the build's addresses, later files first.
    void settingsFiles()
    {
        const QString system = m_dir.filePath("client.conf"), user = m_dir.filePath("sunucu.ini");
        {
            QFile f(system);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[sunucu]\nhost=b2b.example\nport=9443\ntls=true\nca=ca.pem\nweb=www.example\n");
        }
        {
            QFile f(user);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // An unparsable port leaves the system file's 9443 in place, while host is overridden.
            f.write("[sunucu]\nport=notanumber\nhost=yakin.example\n");
        }
        // A file that does not exist is skipped without error.
        const Adresler a = AdresleriOku({system, user, m_dir.filePath("missing.ini")});
        QCOMPARE(a.sunucu, QStringLiteral("yakin.example"));
        QCOMPARE(a.port, quint16(9443));
        QVERIFY(a.tls);
        // The relative ca=ca.pem comes back as a path in m_dir, the directory of the settings
        // file.
        QCOMPARE(a.caDosyasi, m_dir.filePath("ca.pem"));
        QCOMPARE(a.web, QStringLiteral("www.example"));
        // Keys set in no file keep the build's values.
        QCOMPARE(a.guncelleme, QStringLiteral(KOLVAR_UPDATE_HOST));
        // With tls true, webAdresi gives the https scheme.
        QCOMPARE(a.webAdresi(a.web), QStringLiteral("https://www.example"));

        // An empty list yields the build defaults.
        const Adresler none = AdresleriOku({});
        QCOMPARE(none.sunucu, QStringLiteral(KOLVAR_SERVER_HOST));
        QCOMPARE(none.port, quint16(KOLVAR_SERVER_PORT));

        DSConnection c;
        // The addresses are copied onto a connection, and a clone of it keeps TLS.
        BaglantiyiAyarla(&c, a);
        QCOMPARE(c.hostName(), a.sunucu);
        QVERIFY(c.useTls());
        QCOMPARE(c.caFile(), a.caDosyasi);
        QVERIFY(c.clone()->useTls());
    }

private:
    QTemporaryDir m_dir;
    TlsServer m_tls;
    TlsServer m_plain;
};

QTEST_MAIN(TestTls)
#include "tst_tls.moc"
