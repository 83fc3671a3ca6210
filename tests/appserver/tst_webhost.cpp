/*
 * Starts a WebHost on a fresh database for each test row, either a new SQLite file or a new random
 * schema in the PostgreSQL named by KOLVAR_TEST_PG_URL, and drives it over loopback with httplib
 * clients and raw QTcpSockets. init migrates the database, inserts one account whose carino the
 * payment forms send, and starts a host with the test payment provider. A test may call startHost
 * again to restart with other options, and that replaces the running host. cleanup stops the host
 * before it closes the database and drops the schema. The tests cover escaping, form checks and
 * storage, card payments, security headers, and limits on size, time and connections.
 */
#include <storage/database.h>
#include <web/webhost.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

using namespace kolvar::server;

namespace {

// Converts between QString and the UTF-8 std::string that httplib takes and returns, so Turkish
// letters come through both ways.
std::string str(const QString &s)
{
    return s.toStdString();
}
QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

} // namespace

// The web host over real HTTP, on SQLite and (when configured) PostgreSQL.
class TestWebHost : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The host is built on *m_db, so it has to go before the database: cleanup resets m_host
    // first, and since m_host is declared after m_db it is also destroyed first.
    std::unique_ptr<Database> m_db;
    std::unique_ptr<WebHost> m_host;
    // Holds the PostgreSQL schema that init created; it stays empty on SQLite. cleanup drops the
    // schema and clears this.
    QString m_pgSchema;
    // The account inserted by init; the payment forms send it as carino and the stored payment is
    // checked against it.
    qint64 m_carino = 0;
    // Numbers the SQLite files so that each init opens a new one in m_dir.
    int m_dbCount = 0;

    // Replaces any running host with a new one on the loopback address. Port 0 lets the system
    // pick a free port, which every client reads back through m_host->port(). The old host is
    // reset before the new one is built, so two hosts never exist at once. With testPayments false
    // the host gets no payment provider.
    void startHost(WebHostOptions options = {}, bool testPayments = true)
    {
        m_host.reset();
        options.bindAddress = QHostAddress::LocalHost;
        options.port = 0;
        m_host =
            std::make_unique<WebHost>(*m_db, options, testPayments ? createTestPaymentProvider() : nullptr);
        QString error;
        QVERIFY2(m_host->start(&error), qPrintable(error));
    }
    // The script makes the certificate once, and later TLS rows reuse it because m_dir lives as
    // long as the test object. Merged output puts the script's messages into the failure text.
    void useTestCertificate(WebHostOptions &options)
    {
        const QString certs = m_dir.filePath(QStringLiteral("certs"));
        if (!QFile::exists(certs + QStringLiteral("/server.pem"))) {
            QProcess make;
            make.setProcessChannelMode(QProcess::MergedChannels);
            make.start(QStringLiteral("bash"),
                       {QStringLiteral(KOLVAR_SOURCE_DIR "/scripts/tls-testcert.sh"), certs});
            QVERIFY(make.waitForFinished(30000));
            QVERIFY2(make.exitCode() == 0, make.readAll().constData());
        }
        options.tlsCertificate = certs + QStringLiteral("/server.pem");
        options.tlsKey = certs + QStringLiteral("/server.key");
    }
    // Builds a valid card payment form for m_carino. The expiry, two years ahead in MM/yy form,
    // keeps the card unexpired on whatever day the test runs.
    httplib::Params cardForm(const char *card) const
    {
        const QString expiry = QDate::currentDate().addYears(2).toString(QStringLiteral("MM/yy"));
        return {{"carino", std::to_string(m_carino)},
                {"firmasi", "ÇAĞDAŞ OTO"},
                {"bakiye", "1.234,50"},
                {"tutar", "12,50"},
                {"kartsahibi", "ALİ YILMAZ"},
                {"kartno", card},
                {"sonkullanma", str(expiry)},
                {"cvv", "123"}};
    }
    // Gives a fresh client on every call, so a restarted host's new port is always used; reads
    // give up after 10 s.
    httplib::Client client() const
    {
        httplib::Client c("127.0.0.1", m_host->port());
        c.set_read_timeout(10, 0);
        return c;
    }
    // Returns the first column of the first row as an integer; the tests use it for COUNT queries.
    qint64 count(const QString &sql) { return Query(*m_db, sql).exec().scalar().toLongLong(); }

    // A connection from the given loopback address, connected.
    std::unique_ptr<QTcpSocket> connectFrom(const char *source)
    {
        auto s = std::make_unique<QTcpSocket>();
        if (!s->bind(QHostAddress(QLatin1StringView(source))))
            return nullptr;
        s->connectToHost(QHostAddress::LocalHost, m_host->port());
        if (!s->waitForConnected(3000))
            return nullptr;
        return s;
    }
    // Sends GET / and reads the status line; empty when the host closed
    // without one.
    static QByteArray statusOf(QTcpSocket &s)
    {
        s.write("GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
        s.waitForBytesWritten(3000);
        QByteArray answer = s.readAll(); // a refusal may be in already
        // Waits up to 8 s for each chunk until a line end arrives. That is long enough for the
        // trusted row of connectionLimits, whose answer comes only after the silent connections
        // time out.
        while (!answer.contains("\r\n") && s.waitForReadyRead(8000))
            answer += s.readAll();
        // Picks up anything else already buffered before cutting at the first line end.
        answer += s.readAll();
        return answer.left(answer.indexOf("\r\n"));
    }

private Q_SLOTS:
    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        QString url;
        if (backend == u"sqlite") {
            // The counter gives each init its own file, so no row sees another row's data.
            url = QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("web-%1.db").arg(++m_dbCount));
        } else {
            const QString pg = qEnvironmentVariable("KOLVAR_TEST_PG_URL");
            if (pg.isEmpty()) {
                // With KOLVAR_REQUIRE_PG set, a missing URL fails the test instead of skipping it,
                // so PostgreSQL coverage cannot quietly drop out.
                if (qEnvironmentVariableIsSet("KOLVAR_REQUIRE_PG"))
                    QFAIL("KOLVAR_REQUIRE_PG is set but KOLVAR_TEST_PG_URL is not");
                QSKIP("no PostgreSQL configured (KOLVAR_TEST_PG_URL)");
            }
            // A random number below 2^30 keeps the schemas of separate runs apart on a shared
            // server. The schema is created through a separate admin Database whose connection is
            // closed right away.
            m_pgSchema = QStringLiteral("web_%1").arg(QRandomGenerator::global()->bounded(1u << 30));
            auto base = DatabaseUrl::parse(pg);
            QVERIFY(base);
            Database admin(*base);
            execSql(admin, QStringLiteral("CREATE SCHEMA %1").arg(m_pgSchema));
            admin.closeThreadConnection();
            // The tested Database then works inside that schema only.
            url = pg + QStringLiteral("?schema=") + m_pgSchema;
        }
        auto parsed = DatabaseUrl::parse(url);
        QVERIFY(parsed);
        m_db = std::make_unique<Database>(*parsed);
        // migrate creates the tables before any row is inserted.
        m_db->migrate();
        // RETURNING hands back the new carino on both SQLite and PostgreSQL.
        m_carino = Query(*m_db, QStringLiteral("INSERT INTO cariler (carikod, cariadi) VALUES ('120.01.001', "
                                               "'ÇAĞDAŞ OTO') RETURNING carino"))
                       .exec()
                       .scalar()
                       .toLongLong();
        startHost();
    }
    void cleanup()
    {
        // The host goes first so that no request is still using the database. The thread
        // connection is closed before the schema is dropped, and CASCADE removes the schema's
        // tables with it.
        m_host.reset();
        if (m_db) {
            m_db->closeThreadConnection();
            if (!m_pgSchema.isEmpty()) {
                Database admin(*DatabaseUrl::parse(qEnvironmentVariable("KOLVAR_TEST_PG_URL")));
                execSql(admin, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_pgSchema));
                admin.closeThreadConnection();
                m_pgSchema.clear();
            }
        }
        m_db.reset();
    }

    void initTestCase_data()
    {
        // Every test runs once per backend; in init, the postgresql row skips unless
        // KOLVAR_TEST_PG_URL is set.
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }

    void ipEcho()
    {
        auto res = client().Get("/ip.php", {{"X-Forwarded-For", "203.0.113.9"}});
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QCOMPARE(qs(res->body), QStringLiteral("127.0.0.1")); // header of an untrusted peer ignored

        WebHostOptions trusting;
        trusting.trustedProxies = {QHostAddress::LocalHost};
        startHost(trusting);
        res = client().Get("/ip.php", {{"X-Forwarded-For", "10.9.9.9, 203.0.113.9"}});
        QVERIFY(res);
        QCOMPARE(qs(res->body), QStringLiteral("203.0.113.9"));
    }

    void installerDownload()
    {
        // Without installerPath, the installer URL is not found.
        auto res = client().Get("/exe/KolvarSetup.exe");
        QVERIFY(res);
        QCOMPARE(res->status, 404);

        // 700 KiB plus 13 random bytes gives an odd size; the file must come back with the exact
        // Content-Length and match byte for byte.
        QByteArray bytes(700 * 1024 + 13, Qt::Uninitialized);
        for (auto &b : bytes)
            b = char(QRandomGenerator::global()->bounded(256));
        QFile f(m_dir.filePath(QStringLiteral("KolvarSetup.exe")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        WebHostOptions options;
        options.installerPath = f.fileName();
        startHost(options);
        res = client().Get("/exe/KolvarSetup.exe");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QCOMPARE(res->get_header_value("Content-Length"), std::to_string(bytes.size()));
        QVERIFY(QByteArray::fromStdString(res->body) == bytes);
    }

    void requestForm_data()
    {
        QTest::addColumn<QString>("firma");
        QTest::addColumn<QString>("mail");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("pageHas");
        // The 151-character firm name is one over the limit quoted in the expected message. In the
        // markup row the mail "x" is also invalid, so the answer is 400, and the firm name may
        // only come back escaped.
        QTest::newRow("good") << QStringLiteral("YILMAZ OTO") << QStringLiteral("ali@yilmaz.example") << 200
                              << QStringLiteral("Talebiniz Alındı");
        QTest::newRow("missing firm") << QString() << QStringLiteral("ali@yilmaz.example") << 400
                                      << QStringLiteral("Firma Adı alanı boş bırakılamaz.");
        QTest::newRow("bad mail") << QStringLiteral("YILMAZ OTO") << QStringLiteral("ali") << 400
                                  << QStringLiteral("E-Posta adresi geçersiz.");
        QTest::newRow("oversized") << QString(151, u'A') << QStringLiteral("ali@yilmaz.example") << 400
                                   << QStringLiteral("en fazla 150 karakter");
        QTest::newRow("markup stays text")
            << QStringLiteral("<script>alert(1)</script>") << QStringLiteral("x") << 400
            << QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;");
    }
    void requestForm()
    {
        QFETCH(QString, firma);
        QFETCH(QString, mail);
        QFETCH(int, status);
        QFETCH(QString, pageHas);

        // The id parameter decodes to ABC<b>123; the page must show it escaped and never raw.
        auto get = client().Get("/formmailgonder.aspx?carino=0&kullanici=%20&id=ABC%3Cb%3E123");
        QVERIFY(get);
        QCOMPARE(get->status, 200);
        QVERIFY(qs(get->body).contains(QStringLiteral("ABC&lt;b&gt;123")));
        QVERIFY(!qs(get->body).contains(QStringLiteral("ABC<b>")));

        httplib::Params form{{"id", "ABC123"},        {"firmaadi", str(firma)}, {"yetkili", "Ali Yılmaz"},
                             {"telefon", "0312 000"}, {"mail", str(mail)},      {"kullaniciadi", "YILMAZ"},
                             {"sehir", "ANKARA"}};
        auto post = client().Post("/formmailgonder.aspx", form);
        QVERIFY(post);
        QCOMPARE(post->status, status);
        QVERIFY2(qs(post->body).contains(pageHas), post->body.c_str());
        QVERIFY(!qs(post->body).contains(QStringLiteral("<script>")));
        // Only a 200 stores a hesap_istekleri row, with the firm name as sent; every refusal
        // stores nothing.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM hesap_istekleri")), status == 200 ? 1 : 0);
        if (status == 200)
            QCOMPARE(Query(*m_db, QStringLiteral("SELECT firmaadi FROM hesap_istekleri"))
                         .exec()
                         .scalar()
                         .toString(),
                     firma);
    }

    void paymentPageShowsQuery()
    {
        // The path starts with two slashes. firmasi decodes to ÇAĞDAŞ OTO followed by a quote and
        // an <img tag, and the page must echo it HTML-escaped. The TEST text marks the test
        // provider.
        auto res =
            client().Get("//nirvokart.html?carino=" + std::to_string(m_carino) +
                         "&sube=MERKEZ&firmasi=%C3%87A%C4%9EDA%C5%9E%20OTO%22%3E%3Cimg&bakiye=1.234,50");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        const QString body = qs(res->body);
        QVERIFY(body.contains(QStringLiteral("ÇAĞDAŞ OTO&quot;&gt;&lt;img")));
        QVERIFY(!body.contains(QStringLiteral("\"><img")));
        QVERIFY(body.contains(QStringLiteral("1.234,50")));
        QVERIFY(body.contains(QStringLiteral("TEST")));
    }

    void payment_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("status");
        // The approved row sends the card with spaces and the amount 1.234,50 in Turkish notation.
        // 4111111111111112 differs from it only in the last digit and is refused as malformed; -5
        // is refused as an amount.
        QTest::newRow("test card approved")
            << QStringLiteral("4111 1111 1111 1111") << QStringLiteral("1.234,50") << 200;
        QTest::newRow("declined card") << QStringLiteral("4000000000000002") << QStringLiteral("10") << 402;
        QTest::newRow("not a card number")
            << QStringLiteral("4111111111111112") << QStringLiteral("10") << 400;
        QTest::newRow("bad amount") << QStringLiteral("4111111111111111") << QStringLiteral("-5") << 400;
    }
    void payment()
    {
        QFETCH(QString, card);
        QFETCH(QString, amount);
        QFETCH(int, status);
        const QString expiry = QDate::currentDate().addYears(2).toString(QStringLiteral("MM/yy"));
        httplib::Params form{{"carino", std::to_string(m_carino)},
                             {"firmasi", "ÇAĞDAŞ OTO"},
                             {"bakiye", "1.234,50"},
                             {"tutar", str(amount)},
                             {"kartsahibi", "ALİ YILMAZ"},
                             {"kartno", str(card)},
                             {"sonkullanma", str(expiry)},
                             {"cvv", "123"}};
        auto res = client().Post("/nirvokart.html", form);
        QVERIFY(res);
        QCOMPARE(res->status, status);
        // recorded is 1 only for an approved payment. Then the provider record, the collection and
        // the SANALPOS ledger entry each appear once; a refusal writes none of the three.
        const qint64 recorded = status == 200 ? 1 : 0;
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM sanalpos_odemeleri")), recorded);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM tahsilatlar")), recorded);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ekstre WHERE evrak = 'SANALPOS'")), recorded);
        if (!recorded)
            return;
        // The join on e.belge = p.tahsilat ties the ledger entry to its payment. The page must
        // show the payment's sirano, the card is stored masked to its last four digits, and
        // 1.234,50 is stored as 1234.5 on both the payment and the ledger credit.
        Query q(*m_db,
                QStringLiteral(
                    "SELECT p.sirano, p.kart_no, p.tutar, e.alacak, p.carino FROM sanalpos_odemeleri p "
                    "JOIN ekstre e ON e.belge = p.tahsilat"));
        QVERIFY(q.exec().next());
        QVERIFY(qs(res->body).contains(q.value(0).toString()));
        QCOMPARE(q.value(1).toString(), QStringLiteral("**** **** **** 1111"));
        QCOMPARE(q.value(2).toDouble(), 1234.5);
        QCOMPARE(q.value(3).toDouble(), 1234.5);
        QCOMPARE(q.value(4).toLongLong(), m_carino);
        // The full card number is never stored anywhere.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM sanalpos_odemeleri WHERE kart_no LIKE '%4111%'")),
                 0);
    }

    // A host started without a provider takes no card and books nothing;
    // the test provider says on the page that it is one.
    void paymentProviderOnlyWhenAskedFor_data()
    {
        QTest::addColumn<bool>("testProvider");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("booked");
        QTest::addColumn<QString>("text");
        QTest::newRow("no provider") << false << 503 << qint64(0) << QStringLiteral("kullanılamıyor");
        QTest::newRow("test provider") << true << 200 << qint64(1) << QStringLiteral("TEST SANAL POS");
    }
    void paymentProviderOnlyWhenAskedFor()
    {
        QFETCH(bool, testProvider);
        QFETCH(int, status);
        QFETCH(qint64, booked);
        QFETCH(QString, text);
        // Restarts the host with or without the test provider. The page and the card post then
        // answer with the same status, and the card field kartno appears on the page only when a
        // provider is present.
        startHost({}, testProvider);
        auto page = client().Get("//nirvokart.html?carino=" + std::to_string(m_carino) +
                                 "&sube=MERKEZ&firmasi=A&bakiye=1");
        QVERIFY(page);
        QCOMPARE(page->status, status);
        QVERIFY2(qs(page->body).contains(text), page->body.c_str());
        QCOMPARE(qs(page->body).contains(QStringLiteral("kartno")), testProvider);
        auto res = client().Post("/nirvokart.html", cardForm("4111111111111111"));
        QVERIFY(res);
        QCOMPARE(res->status, status);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM tahsilatlar")), booked);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ekstre WHERE evrak = 'SANALPOS'")), booked);
    }

    // Every answer, pages, errors and the API's JSON alike, forbids framing
    // and sniffing; payment answers are never cached; HSTS only over TLS.
    void securityHeaders_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("noStore");
        // noStore is true only for the payment page, the payment post and the API. The empty
        // payment post gives a 400 and the API without a key a 401, so error answers are checked
        // as well.
        QTest::newRow("home page") << false << QByteArray("GET") << QByteArray("/") << 200 << false;
        QTest::newRow("payment page")
            << false << QByteArray("GET") << QByteArray("//nirvokart.html?carino=1") << 200 << true;
        QTest::newRow("payment post")
            << false << QByteArray("POST") << QByteArray("/nirvokart.html") << 400 << true;
        QTest::newRow("not found") << false << QByteArray("GET") << QByteArray("/yok.php") << 404 << false;
        QTest::newRow("API without a key")
            << false << QByteArray("GET") << QByteArray("/api/v1/orders") << 401 << true;
        QTest::newRow("home page over TLS") << true << QByteArray("GET") << QByteArray("/") << 200 << false;
        QTest::newRow("payment page over TLS")
            << true << QByteArray("GET") << QByteArray("//nirvokart.html?carino=1") << 200 << true;
    }
    void securityHeaders()
    {
        QFETCH(bool, tls);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(bool, noStore);
        WebHostOptions options;
        if (tls)
            useTestCertificate(options);
        startHost(options);
        // Works for both httplib::Client and httplib::SSLClient; a POST sends an empty form.
        const auto send = [&method, &path](auto &&c) {
            return method == "GET" ? c.Get(path.constData()) : c.Post(path.constData(), httplib::Params{});
        };
        // Built in every row but used only for TLS; the generated test certificate is not
        // verified.
        httplib::SSLClient secure("127.0.0.1", m_host->port());
        secure.enable_server_certificate_verification(false);
        auto res = tls ? send(secure) : send(client());
        QVERIFY(res);
        QCOMPARE(res->status, status);
        QVERIFY2(res->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'") !=
                     std::string::npos,
                 res->get_header_value("Content-Security-Policy").c_str());
        QCOMPARE(res->get_header_value("X-Content-Type-Options"), std::string("nosniff"));
        QCOMPARE(res->get_header_value("X-Frame-Options"), std::string("DENY"));
        QCOMPARE(res->get_header_value("Referrer-Policy"), std::string("no-referrer"));
        // HSTS must appear exactly when the row uses TLS.
        QCOMPARE(res->has_header("Strict-Transport-Security"), tls);
        QCOMPARE(res->get_header_value("Cache-Control") == "no-store", noStore);
        // An rfind at position 0 checks that the content type starts with application/json.
        if (path.startsWith("/api/"))
            QCOMPARE(res->get_header_value("Content-Type").rfind("application/json", 0), size_t(0));
    }

    void unknownPathsAndLimits()
    {
        auto res = client().Get("/yok.php");
        QVERIFY(res);
        QCOMPARE(res->status, 404);
        // An encoded CR LF in the id must not let the query add its own Set-Cookie header to the
        // answer.
        res = client().Get("/formmailgonder.aspx?id=x%0D%0ASet-Cookie:%20a=b");
        QVERIFY(res);
        QVERIFY(!res->has_header("Set-Cookie"));
        // A 200 KiB form body is refused with 413, and nothing is stored.
        const std::string big(200 * 1024, 'a');
        res = client().Post("/formmailgonder.aspx", big, "application/x-www-form-urlencoded");
        QVERIFY(res);
        QCOMPARE(res->status, 413);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM hesap_istekleri")), 0);
    }

    // Connections that send nothing, or stop halfway through their headers,
    // hold a thread each only until the time-out; then the pages are served.
    void silentConnectionsTimeOut()
    {
        WebHostOptions options;
        // Two threads with a 1 s time-out: the silent and halfway connections take both threads,
        // so the later GET can only be served after the host drops one of them. The 5 s limit
        // leaves room for that.
        options.threads = 2;
        options.timeoutSeconds = 1;
        startHost(options);
        QTcpSocket silent, halfway;
        for (QTcpSocket *s : {&silent, &halfway}) {
            s->connectToHost(QHostAddress::LocalHost, m_host->port());
            QVERIFY(s->waitForConnected(3000));
        }
        halfway.write("GET / HTTP/1.1\r\nHost: a\r\n");
        QVERIFY(halfway.waitForBytesWritten(3000));
        QTest::qWait(100); // both are on the host's two threads now

        QElapsedTimer clock;
        clock.start();
        auto res = client().Get("/");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // The host must then close each idle socket, unless it is already unconnected.
        for (QTcpSocket *s : {&silent, &halfway}) {
            if (s->state() != QAbstractSocket::UnconnectedState)
                QVERIFY2(s->waitForDisconnected(5000), "a silent connection was kept");
        }
    }

    // One address gets its share of connections and the queue its length;
    // beyond them a connection is answered 503 at once, while other
    // addresses, and a trusted proxy, are still served.
    void connectionLimits_data()
    {
        QTest::addColumn<int>("perAddress");
        QTest::addColumn<int>("maxQueued");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("refused");
        QTest::newRow("address over its share") << 2 << 100 << false << true;
        QTest::newRow("trusted proxy not counted") << 2 << 100 << true << false;
        QTest::newRow("queue full") << 100 << 1 << false << true;
    }
    void connectionLimits()
    {
        QFETCH(int, perAddress);
        QFETCH(int, maxQueued);
        QFETCH(bool, trusted);
        QFETCH(bool, refused);
        WebHostOptions options;
        options.threads = 1;
        options.timeoutSeconds = 2;
        options.maxPerAddress = perAddress;
        options.maxQueued = maxQueued;
        if (trusted)
            options.trustedProxies = {QHostAddress::LocalHost};
        startHost(options);
        // Two silent connections: one on the only thread, one waiting.
        auto first = connectFrom("127.0.0.1");
        QVERIFY(first);
        QTest::qWait(100);
        auto second = connectFrom("127.0.0.1");
        QVERIFY(second);
        QTest::qWait(100);

        QElapsedTimer clock;
        clock.start();
        auto third = connectFrom("127.0.0.1");
        QVERIFY(third);
        if (refused) {
            QCOMPARE(statusOf(*third), QByteArray("HTTP/1.1 503 Service Unavailable"));
            // A refusal must arrive well before the 2 s time-out, so it cannot be waiting for the
            // thread.
            QVERIFY2(clock.elapsed() < 2000, "the refusal waited for a thread");
        } else {
            QCOMPARE(statusOf(*third), QByteArray("HTTP/1.1 200 OK")); // once the silent ones time out
        }
        auto other = connectFrom("127.0.0.2");
        QVERIFY(other);
        if (maxQueued > 1)
            QCOMPARE(statusOf(*other), QByteArray("HTTP/1.1 200 OK"));
        // Closed connections give their share back.
        first.reset();
        second.reset();
        // The 200 ms gives the host time to see the closes before the new connection is counted.
        QTest::qWait(200);
        auto again = connectFrom("127.0.0.1");
        QVERIFY(again);
        QCOMPARE(statusOf(*again), QByteArray("HTTP/1.1 200 OK"));
    }

    // A request whose bytes keep arriving, each within the read time-out,
    // is cut off when its whole time is up, headers or body alike.
    void trickledRequestCutOff_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("trickle");
        // Each row sends head at once and then trickles its bytes. The slow headers row has no
        // Host line and never sends the blank line; the slow body row announces exactly the 60
        // bytes it trickles.
        QTest::newRow("slow headers")
            << false << QByteArray("GET / HTTP/1.1\r\n")
            << QByteArray("X-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
        QTest::newRow("slow body") << false
                                   << QByteArray("POST /formmailgonder.aspx HTTP/1.1\r\nHost: a\r\n"
                                                 "Content-Type: application/x-www-form-urlencoded\r\n"
                                                 "Content-Length: 60\r\n\r\n")
                                   << QByteArray(60, 'a');
        // A handshake record that announces 256 bytes and gets them slowly.
        QTest::newRow("slow TLS handshake")
            << true << QByteArray("\x16\x03\x01\x01\x00", 5) << QByteArray(60, 'a');
    }
    void trickledRequestCutOff()
    {
        QFETCH(bool, tls);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, trickle);
        WebHostOptions options;
        // Each read may wait 1 s and the whole request 2 s: every trickled byte arrives within the
        // first limit, but the request outlasts the second.
        options.timeoutSeconds = 1;
        options.requestTimeoutSeconds = 2;
        if (tls)
            useTestCertificate(options);
        startHost(options);
        auto s = connectFrom("127.0.0.1");
        QVERIFY(s);
        QElapsedTimer clock;
        clock.start();
        s->write(head);
        // A byte every 200 ms: 60 bytes would take 12 s.
        for (char c : std::as_const(trickle)) {
            // waitForDisconnected(200) both paces the bytes and ends the loop as soon as the host
            // closes.
            if (s->state() != QAbstractSocket::ConnectedState || s->waitForDisconnected(200))
                break;
            s->write(&c, 1);
            s->flush();
        }
        QVERIFY2(s->state() == QAbstractSocket::UnconnectedState || s->waitForDisconnected(3000),
                 "a trickling request kept its connection");
        // The cut must come between 1.5 s and 5 s: near the 2 s request limit, far short of the 12
        // s the trickle would need, and not from the 1 s read time-out.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
        // Not even the slow body may store a request row.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM hesap_istekleri")), 0);
        // The host must still serve a new request afterwards, over TLS when the row uses it.
        if (tls) {
            httplib::SSLClient c("127.0.0.1", m_host->port());
            c.enable_server_certificate_verification(false);
            auto res = c.Get("/");
            QVERIFY(res);
            QCOMPARE(res->status, 200);
        } else {
            auto res = client().Get("/");
            QVERIFY(res);
            QCOMPARE(res->status, 200);
        }
    }
};

QTEST_GUILESS_MAIN(TestWebHost)
#include "tst_webhost.moc"
