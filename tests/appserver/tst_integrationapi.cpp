/*
 * Exercises the integration API over real HTTP with an httplib client against an in-process
 * WebHost, once per backend row. Before each test, init gives it its own database and three API
 * keys: one with the import scope, one with the orders scope, and one with every scope apiScopes
 * lists. It then starts the host on a loopback port the system chooses. Requests carry bearer
 * headers built from those keys, some with an Idempotency-Key, and answers are checked in their
 * JSON and in the tables through Query counts. Some tests restart the host with other
 * WebHostOptions, run the server binary's api-key commands, or build workbook and zip bodies on
 * the fly.
 */
#include "support/exampledata.h"
#include "support/serverprocess.h"
#include "support/testdatabase.h"

#include <demo/demodata.h>
#include <exchange/importer.h>
#include <storage/apikeys.h>
#include <storage/database.h>
#include <web/integrationapi.h>
#include <web/webhost.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>
#include <xlsxwriter.h>
#include <zip.h>

using namespace kolvar::server;
using namespace kolvar::testing;

namespace {

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

// Parses the body as a JSON object. res is dereferenced, so callers check it first. A body that is
// not an object gives an empty QJsonObject, so contains() and value checks fail instead of
// crashing.
QJsonObject jsonOf(const httplib::Result &res)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
}

QByteArray readFile(const QString &path)
{
    // Returns an empty array when the file cannot be opened, so an unreadable example is posted as
    // an empty body.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An import report's counts: new, changed, unchanged, withdrawn, rejected.
QList<qint64> tally(const QJsonObject &report)
{
    QList<qint64> n;
    for (const char *key : {"new", "changed", "unchanged", "withdrawn", "rejected"})
        n << report.value(QLatin1StringView(key)).toInteger(-1);
    return n;
}

// A .zip holding one file, as a body.
QByteArray zipOf(const QString &name, const QByteArray &content)
{
    // The archive is built in a temporary file and its bytes are returned. Any failure returns an
    // empty array, which the caller's signature check then refuses.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("p.zip")));
    int error = 0;
    zip_t *zip = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return {};
    // Not copied: `content` outlives zip_close.
    zip_source_t *source = zip_source_buffer(zip, content.constData(), zip_uint64_t(content.size()), 0);
    // If adding fails, the archive has not taken the source, so it is freed here. On success the
    // archive owns the source, and zip_close writes the file.
    if (source && zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0)
        zip_source_free(source);
    else if (source && zip_close(zip) == 0)
        return readFile(dir.filePath(QStringLiteral("p.zip")));
    // Reached on every failure, including a failed zip_close, which leaves the archive open.
    zip_discard(zip);
    return {};
}

} // namespace

// The integration API over real HTTP on an in-process web host, on SQLite
// and PostgreSQL.
class TestIntegrationApi : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_test;
    // Rebuilt by startHost whenever a test needs other options; destroyed first in cleanup.
    std::unique_ptr<WebHost> m_host;
    // Secrets returned by addApiKey in init. Their names, erp-import, erp-orders and erp, are what
    // idempotency rows and audit rows record, as in api:erp.
    QString m_importKey, m_ordersKey, m_bothKey;

    Database &db() { return m_test->db(); }

    // Destroys any running host first, then builds a new one on the test database. The bind
    // address and port are always overridden to localhost and 0, so the system chooses a free port
    // and port() reports it. Callers pass options only for limits or a separate API port.
    void startHost(WebHostOptions options = {})
    {
        m_host.reset();
        options.bindAddress = QHostAddress::LocalHost;
        options.port = 0;
        m_host = std::make_unique<WebHost>(db(), options, createTestPaymentProvider());
        QString error;
        QVERIFY2(m_host->start(&error), qPrintable(error));
    }
    // Each call makes a new client with a 20-second read timeout, on the host's main port unless
    // another port is given.
    httplib::Client client(quint16 port = 0) const
    {
        httplib::Client c("127.0.0.1", port ? port : m_host->port());
        c.set_read_timeout(20, 0);
        return c;
    }
    static httplib::Headers bearer(const QString &key, const char *idempotency = nullptr)
    {
        httplib::Headers h{{"Authorization", "Bearer " + key.toStdString()}};
        if (idempotency)
            h.emplace("Idempotency-Key", idempotency);
        return h;
    }
    // Returns the first column of the first row. This overload binds its single value to the one ?
    // in sql.
    qint64 count(const QString &sql, const QString &bind)
    {
        return Query(db(), sql, {bind}).scalar().toLongLong();
    }
    qint64 count(const QString &sql) { return scalarOf(db(), sql); }
    // Every post goes with m_bothKey, which holds all scopes, so these requests never meet a scope
    // refusal.
    httplib::Result post(const QString &path, const QByteArray &body, const std::string &type)
    {
        return client().Post(path.toStdString(), bearer(m_bothKey), body.toStdString(), type);
    }
    // query is appended raw, so it must start with ? when given.
    httplib::Result importExample(const QString &kind, const QString &query = {})
    {
        return post(QStringLiteral("/api/v1/import/") + kind + query, readFile(examplePath(kind)),
                    "text/csv");
    }
    // The example files that come before `kind`, but for the pictures.
    void importExamplesBefore(const QString &kind)
    {
        // mid(0, indexOf(kind)) stops just before kind. Each import must answer 200, and a failure
        // leaves only this helper.
        for (const QString &k : kExampleOrder.mid(0, kExampleOrder.indexOf(kind))) {
            if (k == u"pictures")
                continue;
            auto res = importExample(k);
            QVERIFY(res);
            QVERIFY2(res->status == 200, qPrintable(k + u' ' + qs(res->body)));
        }
    }

private Q_SLOTS:
    // One global row per backend, so each slot below runs on SQLite and on PostgreSQL.
    void initTestCase_data() { addBackendRows(); }

    // The import key and the orders key each hold one scope; m_bothKey holds the whole list. The
    // host starts last, on this test's database.
    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        KOLVAR_TEST_DATABASE(test, backend);
        m_test = std::move(test);
        m_importKey = *addApiKey(db(), QStringLiteral("erp-import"), {QStringLiteral("import")}, 1);
        m_ordersKey = *addApiKey(db(), QStringLiteral("erp-orders"), {QStringLiteral("orders")}, 1);
        m_bothKey = *addApiKey(db(), QStringLiteral("erp"), apiScopes(), 1);
        startHost();
    }
    void cleanup()
    {
        // The host is destroyed before this thread's connection is closed and the test database
        // released.
        m_host.reset();
        if (m_test)
            m_test->db().closeThreadConnection();
        m_test.reset();
    }

    void authentication_data()
    {
        QTest::addColumn<QString>("authorization"); // "@import", "@orders": the fixture's keys
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status"); // 0: past the checks, the importer's answer
        // A row with a status expects that refusal from the checks. The hash row sends apiKeyHash
        // of the orders key, which must not work as a key. The lower-case scheme is accepted like
        // Bearer.
        QTest::newRow("no header") << QString() << "/api/v1/order-states" << 401;
        QTest::newRow("other scheme") << "Basic ZXJwOng="
                                      << "/api/v1/order-states" << 401;
        QTest::newRow("unknown key") << "Bearer kvk_AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                                     << "/api/v1/order-states" << 401;
        QTest::newRow("key hash instead of key") << "Bearer @hash"
                                                 << "/api/v1/order-states" << 401;
        QTest::newRow("key of another scope") << "Bearer @import"
                                              << "/api/v1/order-states" << 403;
        QTest::newRow("import key on orders") << "Bearer @orders"
                                              << "/api/v1/import/stocks" << 403;
        QTest::newRow("scheme in lower case") << "bearer @orders"
                                              << "/api/v1/order-states" << 0;
        QTest::newRow("orders key") << "Bearer @orders"
                                    << "/api/v1/order-states" << 0;
    }
    void authentication()
    {
        QFETCH(QString, authorization);
        QFETCH(QString, path);
        QFETCH(int, status);
        // The placeholders become the live secrets, or the hash of the orders key, for this test's
        // database.
        authorization.replace(QStringLiteral("@import"), m_importKey)
            .replace(QStringLiteral("@orders"), m_ordersKey)
            .replace(QStringLiteral("@hash"), apiKeyHash(m_ordersKey));
        httplib::Headers headers;
        if (!authorization.isEmpty())
            headers.emplace("Authorization", authorization.toStdString());
        // The same small CSV body goes to every path; only rows with status 0 get past the checks
        // to the importer.
        auto res = client().Post(path.toStdString(), headers, "1;4;;\r\n", "text/csv");
        QVERIFY(res);
        // Refusals and answers alike carry no-store and a JSON type.
        QCOMPARE(qs(res->get_header_value("Cache-Control")), QStringLiteral("no-store"));
        QVERIFY(qs(res->get_header_value("Content-Type")).startsWith(u"application/json"));
        const QJsonObject body = jsonOf(res);
        if (status == 0) {
            QVERIFY2(res->status == 200 || res->status == 422, res->body.c_str());
            QVERIFY(body.contains(QStringLiteral("rejected")));
        } else {
            QCOMPARE(res->status, status);
            QVERIFY(!body.value(QStringLiteral("error")).toString().isEmpty());
            // WWW-Authenticate goes only with 401. No body contains kvk_, the prefix of the keys,
            // so a secret is never echoed back.
            QCOMPARE(res->has_header("WWW-Authenticate"), status == 401);
            QVERIFY(!res->body.empty() && res->body.find("kvk_") == std::string::npos);
        }
        // A row in the audit trail for a known key, never for a stranger.
        const qint64 rows = count(QStringLiteral("SELECT COUNT(*) FROM denetim WHERE kullanici_adi LIKE ?"),
                                  QStringLiteral("api:%"));
        // Only 401 leaves no audit row. A 403 still names a known key, and that call is recorded.
        QCOMPARE(rows, status == 401 ? 0 : 1);
    }

    void unknownRoutesAndKinds()
    {
        // An unknown import kind is a 404 whose error names the kind.
        auto res = client().Post("/api/v1/import/no-such-kind", bearer(m_importKey), "a;b\r\n", "text/csv");
        QVERIFY(res);
        QCOMPARE(res->status, 404);
        QVERIFY(jsonOf(res).value(QStringLiteral("error")).toString().contains(u"no-such-kind"));
        // An unknown API route is also a JSON 404 with no-store.
        res = client().Get("/api/v1/nothing-here", bearer(m_bothKey));
        QVERIFY(res);
        QCOMPARE(res->status, 404);
        QVERIFY(jsonOf(res).contains(QStringLiteral("error")));
        QCOMPARE(qs(res->get_header_value("Cache-Control")), QStringLiteral("no-store"));
        // The pages keep their own page for a missing path.
        res = client().Get("/nothing-here");
        QVERIFY(res);
        QCOMPARE(res->status, 404);
        QVERIFY(qs(res->get_header_value("Content-Type")).startsWith(u"text/html"));
    }

    void badRequests_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        // Each JSON body breaks one shape rule: not JSON at all, an object instead of an array, a
        // missing order, an order given as text, or a line without a code. An XML body is refused
        // by its type with 415.
        const QString states = QStringLiteral("/api/v1/order-states");
        QTest::newRow("not JSON") << states << "application/json"
                                  << "[{\"order\": 1," << 400;
        QTest::newRow("not an array") << states << "application/json"
                                      << "{\"order\": 1}" << 400;
        QTest::newRow("order missing") << states << "application/json"
                                       << "[{\"state\": 4}]" << 400;
        QTest::newRow("order a text") << states << "application/json"
                                      << "[{\"order\": \"1\", \"state\": 4}]" << 400;
        QTest::newRow("line without code")
            << states << "application/json"
            << "[{\"order\": 1, \"state\": 4, \"lines\": [{\"delivered\": 1}]}]" << 400;
        QTest::newRow("other media type") << states << "application/xml"
                                          << "<a/>" << 415;
    }
    void badRequests()
    {
        QFETCH(QString, path);
        QFETCH(QString, type);
        QFETCH(QString, body);
        QFETCH(int, status);
        auto res =
            client().Post(path.toStdString(), bearer(m_ordersKey), body.toStdString(), type.toStdString());
        QVERIFY(res);
        QCOMPARE(res->status, status);
        QVERIFY(jsonOf(res).contains(QStringLiteral("error")));
    }

    void bodyLimit()
    {
        WebHostOptions options;
        // The API allows 4096 bytes here, so a 10000-byte body sent with a Content-Length is
        // refused with 413.
        options.api.maxBodyBytes = 4096;
        startHost(options);
        const std::string big(10000, 'x');
        auto res = client().Post("/api/v1/order-states", bearer(m_ordersKey), big, "text/csv");
        QVERIFY(res);
        QCOMPARE(res->status, 413);
        QVERIFY(jsonOf(res).contains(QStringLiteral("error")));
        // Without a length the count stops it.
        size_t sent = 0;
        res = client().Post(
            "/api/v1/order-states", bearer(m_ordersKey),
            [&sent, &big](size_t, httplib::DataSink &sink) {
                if (sent >= big.size()) {
                    sink.done();
                    return true;
                }
                sink.write(big.data() + sent, 1000);
                sent += 1000;
                return true;
            },
            "text/csv");
        QVERIFY(res);
        QCOMPARE(res->status, 413);
        // Under the API's limit but over the forms': the pages keep theirs.
        res = client().Post("/api/v1/order-states", bearer(m_ordersKey), std::string(4000, '\n'), "text/csv");
        QVERIFY(res);
        QVERIFY(res->status != 413);
        // Raising the API limit to 1 MiB leaves the form limit as it was: 100 KiB to a page is
        // still 413, while the same size to the API passes.
        options.api.maxBodyBytes = 1024 * 1024;
        startHost(options);
        res = client().Post("/formmailgonder.aspx", std::string(100 * 1024, 'a'),
                            "application/x-www-form-urlencoded");
        QVERIFY(res);
        QCOMPARE(res->status, 413);
        res = client().Post("/api/v1/order-states", bearer(m_ordersKey), std::string(100 * 1024, '\n'),
                            "text/csv");
        QVERIFY(res);
        QVERIFY(res->status != 413);
    }

    void rateLimit()
    {
        WebHostOptions options;
        // Three calls per minute for each key.
        options.api.callsPerMinute = 3;
        startHost(options);
        // The import key has no orders scope, so these three calls are refused with 403, yet they
        // still use up its three calls.
        for (int i = 0; i < 3; ++i) {
            auto res = client().Post("/api/v1/order-states", bearer(m_importKey), "", "text/csv");
            QVERIFY(res);
            QCOMPARE(res->status, 403);
        }
        // The fourth call is 429, with a Retry-After of at least one second.
        auto res = client().Post("/api/v1/order-states", bearer(m_importKey), "", "text/csv");
        QVERIFY(res);
        QCOMPARE(res->status, 429);
        QVERIFY(qs(res->get_header_value("Retry-After")).toInt() >= 1);
        // Another key has a bucket of its own.
        res = client().Post("/api/v1/order-states", bearer(m_ordersKey), "", "text/csv");
        QVERIFY(res);
        QVERIFY(res->status != 429);
    }

    void idempotentRetry()
    {
        const std::string body = "siparis_no;durum;stok_kodu;teslim_edilen\r\n7;5;BOS-10001;2\r\n";
        // The first answer with a new Idempotency-Key is a plain answer, not a replay.
        auto first = client().Post("/api/v1/order-states", bearer(m_ordersKey, "retry-1"), body, "text/csv");
        QVERIFY(first);
        QVERIFY(!first->has_header("Idempotent-Replayed"));
        // The same header and the same body bring the stored answer back unchanged, marked
        // Idempotent-Replayed.
        auto again = client().Post("/api/v1/order-states", bearer(m_ordersKey, "retry-1"), body, "text/csv");
        QVERIFY(again);
        QCOMPARE(again->status, first->status);
        QCOMPARE(qs(again->body), qs(first->body));
        QCOMPARE(qs(again->get_header_value("Idempotent-Replayed")), QStringLiteral("true"));
        QCOMPARE(qs(again->get_header_value("Cache-Control")), QStringLiteral("no-store"));
        // The row is stored under the key's name and the header value, erp-orders:retry-1, with
        // the status of the first answer.
        QCOMPARE(count(QStringLiteral("SELECT durum FROM api_islemleri WHERE anahtar = ?"),
                       QStringLiteral("erp-orders:retry-1")),
                 qint64(first->status));

        // The same key for another request.
        auto other = client().Post("/api/v1/order-states", bearer(m_ordersKey, "retry-1"), body + "8;5;;\r\n",
                                   "text/csv");
        QVERIFY(other);
        QCOMPARE(other->status, 422);
        QVERIFY(jsonOf(other).value(QStringLiteral("error")).toString().contains(u"Idempotency-Key"));
        // The same header of another key is that key's own.
        auto foreign = client().Post("/api/v1/order-states", bearer(m_bothKey, "retry-1"), body, "text/csv");
        QVERIFY(foreign);
        QVERIFY(!foreign->has_header("Idempotent-Replayed"));
    }

    void idempotencyStore()
    {
        const QString key = QStringLiteral("erp:k");
        // Times are given explicitly. Reserved at 1000, the key is still running at 1001. After
        // finishApiOperation, a reserve at 1002 replays the stored status and body. Another
        // request hash at 1003 is a mismatch.
        QCOMPARE(reserveApiOperation(db(), key, QStringLiteral("h1"), 1000).outcome, ApiOperation::Reserved);
        QCOMPARE(reserveApiOperation(db(), key, QStringLiteral("h1"), 1001).outcome,
                 ApiOperation::InProgress);
        finishApiOperation(db(), key, 201, "{\"a\":1}");
        const ApiOperation replay = reserveApiOperation(db(), key, QStringLiteral("h1"), 1002);
        QCOMPARE(replay.outcome, ApiOperation::Replay);
        QCOMPARE(replay.status, 201);
        QCOMPARE(replay.body, QByteArray("{\"a\":1}"));
        QCOMPARE(reserveApiOperation(db(), key, QStringLiteral("h2"), 1003).outcome, ApiOperation::Mismatch);
        // A day later it is forgotten.
        QCOMPARE(reserveApiOperation(db(), key, QStringLiteral("h2"), 1000 + 24 * 3600 + 1).outcome,
                 ApiOperation::Reserved);
        // A failed run leaves nothing behind.
        dropApiOperation(db(), key);
        // After dropApiOperation the key reserves at once, one second later, with yet another
        // hash.
        QCOMPARE(reserveApiOperation(db(), key, QStringLiteral("h3"), 1000 + 24 * 3600 + 2).outcome,
                 ApiOperation::Reserved);
    }

    void keyCommands()
    {
        const QString url = m_test->url();
        // api-key add prints the new secret. The pattern takes kvk_ followed by exactly 43
        // letters, digits, underscores or hyphens, with no such character after them.
        CommandRun run = runServerCommand({QStringLiteral("api-key"), QStringLiteral("add"),
                                           QStringLiteral("erp2"), QStringLiteral("--scope"),
                                           QStringLiteral("orders,import"), QStringLiteral("--db"), url});
        QVERIFY2(run.code == 0, qPrintable(run.out));
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("kvk_[A-Za-z0-9_-]{43}(?![A-Za-z0-9_-])")).match(run.out);
        QVERIFY2(m.hasMatch(), qPrintable(run.out));
        const QString secret = m.captured();
        // The secret appears once in the output.
        QCOMPARE(run.out.count(secret), 1);
        // The table holds a row whose hash is the hex SHA-256 of the secret.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM api_anahtarlari WHERE anahtar_hash = ?"),
                       QString::fromLatin1(
                           QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex())),
                 1);

        // Both the plain and the --json listing name erp2 and show neither the secret nor its
        // hash.
        for (const QStringList &extra : {QStringList(), QStringList{QStringLiteral("--json")}}) {
            run = runServerCommand(
                QStringList{QStringLiteral("api-key"), QStringLiteral("list"), QStringLiteral("--db"), url} +
                extra);
            QCOMPARE(run.code, 0);
            QVERIFY(run.out.contains(u"erp2"));
            QVERIFY(!run.out.contains(secret));
            QVERIFY(!run.out.contains(apiKeyHash(secret)));
        }
        // A second key named erp2 is refused with exit code 1.
        run = runServerCommand({QStringLiteral("api-key"), QStringLiteral("add"), QStringLiteral("erp2"),
                                QStringLiteral("--scope"), QStringLiteral("orders"), QStringLiteral("--db"),
                                url});
        QCOMPARE(run.code, 1);
        // An unknown scope is refused with exit code 1 as well.
        run = runServerCommand({QStringLiteral("api-key"), QStringLiteral("add"), QStringLiteral("erp3"),
                                QStringLiteral("--scope"), QStringLiteral("everything"),
                                QStringLiteral("--db"), url});
        QCOMPARE(run.code, 1);

        // The new key works against the running host: the importer answers 200 or 422. The --json
        // listing then shows a last_used time and revoked false.
        auto res = client().Post("/api/v1/order-states", bearer(secret), "1;4;;\r\n", "text/csv");
        QVERIFY(res);
        QVERIFY2(res->status == 200 || res->status == 422, res->body.c_str());
        run = runServerCommand({QStringLiteral("api-key"), QStringLiteral("list"), QStringLiteral("--json"),
                                QStringLiteral("--db"), url});
        // Output before the JSON array is skipped by starting at the first [.
        const QJsonArray keys = QJsonDocument::fromJson(run.out.mid(run.out.indexOf(u'[')).toUtf8()).array();
        QJsonObject erp2;
        for (const QJsonValue &k : keys)
            if (k[QStringLiteral("name")] == QStringLiteral("erp2"))
                erp2 = k.toObject();
        QVERIFY(erp2[QStringLiteral("last_used")].isString());
        QCOMPARE(erp2[QStringLiteral("revoked")].toBool(), false);

        // After revoke, the same secret is refused with 401.
        run = runServerCommand({QStringLiteral("api-key"), QStringLiteral("revoke"), QStringLiteral("erp2"),
                                QStringLiteral("--db"), url});
        QVERIFY2(run.code == 0, qPrintable(run.out));
        res = client().Post("/api/v1/order-states", bearer(secret), "1;4;;\r\n", "text/csv");
        QVERIFY(res);
        QCOMPARE(res->status, 401);
        // After all these commands, exactly two audit rows start with API ANAHTAR.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM denetim WHERE islem LIKE ?"),
                       QStringLiteral("API ANAHTAR%")),
                 2);
    }

    // The back office takes new orders, marks each it has, and the next
    // page holds the rest.
    void ordersOut()
    {
        // The demo seed with 20 stocks and no pictures must give at least three orders, so a page
        // of two leaves some behind.
        demo::DemoOptions options;
        options.stocks = 20;
        options.maxPictures = 0;
        demo::seedDemo(db(), options);
        const qint64 total =
            Query(db(), QStringLiteral("SELECT COUNT(*) FROM siparisler")).exec().scalar().toLongLong();
        QVERIFY(total >= 3);

        // new=true with limit=2 returns a page of exactly two orders.
        auto res = client().Get("/api/v1/orders?new=true&limit=2", bearer(m_ordersKey));
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QCOMPARE(qs(res->get_header_value("Cache-Control")), QStringLiteral("no-store"));
        const QJsonArray page = jsonOf(res).value(QStringLiteral("orders")).toArray();
        QCOMPARE(page.size(), 2);
        const qint64 first = page.at(0)[QStringLiteral("order_no")].toInteger();
        QVERIFY(first > 0);

        const std::string mark = "/api/v1/orders/" + std::to_string(first) + "/handed-over";
        // The first order on the page is marked twice with the same Idempotency-Key, and the
        // second call is a replay of the first 200.
        res = client().Post(mark, bearer(m_ordersKey, "mark-1"), "", "application/json");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        res = client().Post(mark, bearer(m_ordersKey, "mark-1"), "", "application/json");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QVERIFY(res->has_header("Idempotent-Replayed"));
        // After marking, the order's aktar column holds 1.
        QCOMPARE(count(QStringLiteral("SELECT aktar FROM siparisler WHERE idno = ?"), QString::number(first)),
                 1);

        // With a limit above the total, the next listing of new orders returns every order except
        // the marked one.
        res = client().Get("/api/v1/orders?new=true&limit=1000", bearer(m_ordersKey));
        QVERIFY(res);
        const QJsonArray rest = jsonOf(res).value(QStringLiteral("orders")).toArray();
        QCOMPARE(rest.size(), total - 1);
        for (const QJsonValue &o : rest)
            QVERIFY(o[QStringLiteral("order_no")].toInteger() != first);

        // A limit of 0 or 100000, a date in another form, or a new flag that is not a boolean each
        // gives 400.
        for (const char *bad : {"/api/v1/orders?limit=0", "/api/v1/orders?limit=100000",
                                "/api/v1/orders?since=13.12.2026", "/api/v1/orders?new=maybe"}) {
            res = client().Get(bad, bearer(m_ordersKey));
            QVERIFY(res);
            QCOMPARE(res->status, 400);
        }
        // Marking an order that does not exist gives 404.
        res =
            client().Post("/api/v1/orders/99999999/handed-over", bearer(m_ordersKey), "", "application/json");
        QVERIFY(res);
        QCOMPARE(res->status, 404);
        // The import key has no orders scope, so listing orders is refused with 403.
        res = client().Get("/api/v1/orders", bearer(m_importKey));
        QVERIFY(res);
        QCOMPARE(res->status, 403);
    }

    // Every example file over HTTP in the order its references need: the
    // report the importer gives, and the same file again changes nothing.
    void examplesOverHttp()
    {
        // Expected new and changed counts for each kind's first import. prices, stock-states and
        // order-states only change rows an earlier step created.
        const struct {
            const char *kind;
            qint64 added, changed;
        } steps[] = {
            {"reps", 2, 0},           {"accounts", 2, 0},     {"users", 3, 0},          {"stocks", 4, 0},
            {"prices", 0, 3},         {"stock-states", 0, 4}, {"delivery-kinds", 2, 0}, {"cargo-kinds", 2, 0},
            {"carriers", 3, 0},       {"invoices", 2, 0},     {"collections", 2, 0},    {"statement", 3, 0},
            {"exchange-rates", 2, 0}, {"order-states", 0, 1},
        };
        for (const auto &step : steps) {
            const QString kind = QString::fromLatin1(step.kind);
            // The order the order-states file refers to is placed just before that step.
            if (kind == u"order-states")
                QCOMPARE(placeExampleOrder(db()), qint64(1));
            auto res = importExample(kind);
            QVERIFY(res);
            QVERIFY2(res->status == 200, qPrintable(kind + u' ' + qs(res->body)));
            const QJsonObject first = jsonOf(res);
            // kind is put in front on both sides, so a mismatch message names the file.
            QCOMPARE(kind + u' ' + QString::number(first[QStringLiteral("new")].toInteger()) + u' ' +
                         QString::number(first[QStringLiteral("changed")].toInteger()),
                     kind + u' ' + QString::number(step.added) + u' ' + QString::number(step.changed));
            QCOMPARE(first[QStringLiteral("rejected")].toInteger(), 0);
            QVERIFY(first[QStringLiteral("written")].toBool());
            // The report's sha256 is the hash of the posted bytes, which here are the example
            // file's.
            QCOMPARE(first[QStringLiteral("sha256")].toString(),
                     QString::fromLatin1(
                         QCryptographicHash::hash(readFile(examplePath(kind)), QCryptographicHash::Sha256)
                             .toHex()));

            res = importExample(kind);
            QVERIFY(res);
            QCOMPARE(res->status, 200);
            const QJsonObject again = jsonOf(res);
            const qint64 all = first[QStringLiteral("new")].toInteger() +
                               first[QStringLiteral("changed")].toInteger() +
                               first[QStringLiteral("unchanged")].toInteger();
            // The second import of each file reports 0 new, 0 changed and every row of the first
            // run as unchanged, and writes nothing.
            QCOMPARE(kind + u' ' + QString::number(tally(again).value(0)) + u' ' +
                         QString::number(tally(again).value(1)) + u' ' +
                         QString::number(tally(again).value(2)),
                     kind + QStringLiteral(" 0 0 ") + QString::number(all));
            QVERIFY2(!again[QStringLiteral("written")].toBool(), qPrintable(kind));
        }
        QCOMPARE(count(QStringLiteral("SELECT durum FROM siparisler WHERE idno = 1")), qint64(3));
        // Audit rows go to api:erp, the name of m_bothKey: one per request, the reruns included.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM denetim WHERE kullanici_adi = 'api:erp' AND "
                                      "islem = 'ICE AKTARMA'")),
                 qint64(2 * std::size(steps)));
    }

    void badRowWritesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("table"); // unchanged by the refused file
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");
        QTest::newRow("negative price") << "stocks"
                                        << QByteArray("stok_kodu;adi;liste_fiyati\nA-1;BIR;1,5\n"
                                                      "A-2;IKI;-2,5\n")
                                        << "stoklar" << 3 << "liste_fiyati"
                                        << "-2,5"
                                        << "negative";
        QTest::newRow("the file's own header") << "stocks"
                                               << QByteArray("Stok Kodu;ADI;Liste Fiyatı\nA-1;BIR;1,5\n"
                                                             "A-2;IKI;12a\n")
                                               << "stoklar" << 3 << "Liste Fiyatı"
                                               << "12a"
                                               << "not a number";
        QTest::newRow("unknown representative") << "accounts"
                                                << QByteArray("cari_kodu;cari_adi;satici_no\n1;BIR;\n"
                                                              "2;IKI;77\n")
                                                << "cariler" << 3 << "satici_no"
                                                << "77"
                                                << "unknown representative";
    }
    // A rejected row is answered 422 with its line, column, value and reason,
    // and nothing of the file is written, unless skip_bad_rows says so.
    void badRowWritesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, body);
        QFETCH(QString, table);
        QFETCH(int, line);
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        const QString rows = QStringLiteral("SELECT COUNT(*) FROM ") + table;
        const qint64 before = count(rows);
        const QString path = QStringLiteral("/api/v1/import/") + kind;
        auto res = post(path, body, "text/csv");
        QVERIFY(res);
        // With one bad row the whole file is refused with 422.
        QCOMPARE(res->status, 422);
        const QJsonObject report = jsonOf(res);
        // The refused file reports no new, changed, unchanged or withdrawn row, only one rejected.
        QCOMPARE(tally(report), QList<qint64>({0, 0, 0, 0, 1}));
        QVERIFY(!report[QStringLiteral("written")].toBool());
        const QJsonArray rejections = report[QStringLiteral("rejections")].toArray();
        QCOMPARE(rejections.size(), 1);
        const QJsonObject r = rejections.first().toObject();
        QCOMPARE(r[QStringLiteral("line")].toInt(), line);
        QCOMPARE(r[QStringLiteral("column")].toString(), column);
        QCOMPARE(r[QStringLiteral("value")].toString(), value);
        QVERIFY2(r[QStringLiteral("reason")].toString().contains(reason), qPrintable(qs(res->body)));
        // The table count is unchanged, so the good row was not written either.
        QCOMPARE(count(rows), before);

        // skip_bad_rows still answers 422 but writes the good row, so the report shows 1 new and
        // the table grows by one.
        res = post(path + QStringLiteral("?skip_bad_rows=true"), body, "text/csv");
        QVERIFY(res);
        QCOMPARE(res->status, 422);
        QCOMPARE(tally(jsonOf(res)), QList<qint64>({1, 0, 0, 0, 1}));
        QCOMPARE(count(rows), before + 1);
    }

    // A dry run counts as the real one would and writes nothing; replace
    // withdraws what the file no longer has.
    void dryRunAndReplace()
    {
        // dry_run=true counts the 4 example stocks as new without writing any of them.
        auto res = importExample(QStringLiteral("stocks"), QStringLiteral("?dry_run=true"));
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QCOMPARE(tally(jsonOf(res)), QList<qint64>({4, 0, 0, 0, 0}));
        QVERIFY(!jsonOf(res)[QStringLiteral("written")].toBool());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM stoklar")), 0);
        res = importExample(QStringLiteral("stocks"));
        QVERIFY(res);
        QCOMPARE(tally(jsonOf(res)), QList<qint64>({4, 0, 0, 0, 0}));

        // The example stocks file again, without the MAN-W7008 row.
        QByteArray without;
        for (const QByteArray &row : readFile(examplePath(QStringLiteral("stocks"))).split('\n'))
            if (!row.startsWith("MAN-W7008") && !row.isEmpty())
                without += row + '\n';
        const QString withdrawn =
            QStringLiteral("SELECT COUNT(*) FROM stoklar WHERE barkod = 'MAN-W7008' AND cekildi = 1");
        // dry_run=1 is accepted as true. The report counts the withdrawal, but cekildi stays 0
        // until the real replace.
        res = post(QStringLiteral("/api/v1/import/stocks?mode=replace&dry_run=1"), without, "text/csv");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QCOMPARE(tally(jsonOf(res)), QList<qint64>({0, 0, 3, 1, 0}));
        QCOMPARE(count(withdrawn), 0);
        res = post(QStringLiteral("/api/v1/import/stocks?mode=replace"), without, "text/csv");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QCOMPARE(tally(jsonOf(res)), QList<qint64>({0, 0, 3, 1, 0}));
        QCOMPARE(count(withdrawn), 1);
    }

    void badParameters_data()
    {
        QTest::addColumn<QString>("query"); // the error names its parameter
        // Each value is outside the accepted set. The error must begin with the parameter's name
        // and a space, which is how the check uses query.section.
        for (const char *query :
             {"mode=merge", "decimal=%3B", "decimal=comma", "dry_run=yes", "skip_bad_rows=2"})
            QTest::newRow(query) << QString::fromLatin1(query);
    }
    void badParameters()
    {
        QFETCH(QString, query);
        auto res = importExample(QStringLiteral("stocks"), u'?' + query);
        QVERIFY(res);
        QCOMPARE(res->status, 400);
        QVERIFY2(jsonOf(res)[QStringLiteral("error")].toString().startsWith(query.section(u'=', 0, 0) + u' '),
                 res->body.c_str());
        // A refused parameter writes no stock.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM stoklar")), 0);
    }

    void workbook_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("octet-stream") << "application/octet-stream";
        QTest::newRow("workbook") << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    }
    // A workbook is read as one, whatever the body's type says.
    void workbook()
    {
        QFETCH(QString, type);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stocks.xlsx"));
        // Writes a real .xlsx with libxlsxwriter: a header row of strings and two stocks whose
        // prices are numeric cells rather than text.
        lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet *sheet = workbook_add_worksheet(wb, "Stoklar");
        const char *header[] = {"stok_kodu", "adi", "liste_fiyati"};
        for (lxw_col_t c = 0; c < 3; ++c)
            worksheet_write_string(sheet, 0, c, header[c], nullptr);
        worksheet_write_string(sheet, 1, 0, "X-1", nullptr);
        worksheet_write_string(sheet, 1, 1, "ÇAMURLUK", nullptr);
        worksheet_write_number(sheet, 1, 2, 1250.5, nullptr);
        worksheet_write_string(sheet, 2, 0, "X-2", nullptr);
        worksheet_write_string(sheet, 2, 1, "TAMPON", nullptr);
        worksheet_write_number(sheet, 2, 2, 7, nullptr);
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

        // sheet=Stoklar picks the sheet by name. The body type differs per row, yet the workbook
        // is read the same way.
        auto res =
            post(QStringLiteral("/api/v1/import/stocks?sheet=Stoklar"), readFile(path), type.toStdString());
        QVERIFY(res);
        QVERIFY2(res->status == 200, res->body.c_str());
        QCOMPARE(tally(jsonOf(res)), QList<qint64>({2, 0, 0, 0, 0}));
        // 1250.5 is compared at one decimal place: ROUND(1250.5 * 10) = 12505.
        QCOMPARE(count(QStringLiteral("SELECT ROUND(listefiyat * 10) FROM stoklar WHERE barkod = 'X-1'")),
                 12505);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM stoklar WHERE adi = 'ÇAMURLUK'")), 1);
    }

    void picturesZip_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("status");
        QTest::newRow("octet-stream") << "application/octet-stream"
                                      << "BOS-0986494524.jpg" << 200;
        QTest::newRow("zip") << "application/zip"
                             << "pictures/MAN-W7008.jpg" << 200;
        QTest::newRow("unknown stock") << "application/zip"
                                       << "NOPE-1.jpg" << 422;
    }
    // A folder of pictures comes over HTTP as a .zip.
    void picturesZip()
    {
        QFETCH(QString, type);
        QFETCH(QString, entry);
        QFETCH(int, status);
        // The example stocks go in first, so the picture's code names an existing stock.
        auto res = importExample(QStringLiteral("stocks"));
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        // A solid 64 by 48 image saved as JPEG into memory.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "JPEG"));
        const QByteArray zip = zipOf(entry, jpeg);
        // PK\x03\x04 is the zip local file header signature, so an empty result from zipOf fails
        // here.
        QVERIFY(zip.startsWith("PK\x03\x04"));

        res = post(QStringLiteral("/api/v1/import/pictures"), zip, type.toStdString());
        QVERIFY(res);
        QVERIFY2(res->status == status, res->body.c_str());
        // The stock code is the entry's file name without folder or extension:
        // pictures/MAN-W7008.jpg gives MAN-W7008.
        const QString code = QFileInfo(entry).completeBaseName();
        const QString stored = QStringLiteral("SELECT COUNT(*) FROM stok_resimleri r JOIN stoklar s ON "
                                              "s.stokno = r.stokno WHERE s.barkod = '%1'")
                                   .arg(code);
        // For an unknown stock, the first rejection's value is that code and no picture is stored.
        if (status != 200) {
            QCOMPARE(jsonOf(res)[QStringLiteral("rejections")][0][QStringLiteral("value")].toString(), code);
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM stok_resimleri")), 0);
            return;
        }
        QCOMPARE(tally(jsonOf(res)), QList<qint64>({1, 0, 0, 0, 0}));
        QCOMPARE(count(stored), 1);
        // Posting the same archive again reports the picture as unchanged.
        res = post(QStringLiteral("/api/v1/import/pictures"), zip, type.toStdString());
        QVERIFY(res);
        QCOMPARE(tally(jsonOf(res)), QList<qint64>({0, 0, 1, 0, 0}));
        // A workbook or CSV type is no picture archive.
        res = post(QStringLiteral("/api/v1/import/pictures"), zip, "text/csv");
        QVERIFY(res);
        QCOMPARE(res->status, 415);
    }

    void orderStates_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("state");         // the order's afterwards
        QTest::addColumn<int>("delivered");     // of BOS-0986494524, afterwards
        QTest::addColumn<QString>("rejection"); // the reason, on 422
        // The example order has 2 of BOS-0986494524, so delivering 3 is refused, and TRW-GDB1550
        // is not a line of order 1.
        QTest::newRow("state and line")
            << QByteArray(
                   R"([{"order": 1, "state": 4, "lines": [{"code": "BOS-0986494524", "delivered": 2}]}])")
            << 200 << 4 << 2 << QString();
        QTest::newRow("state only") << QByteArray(R"([{"order": 1, "state": 5}])") << 200 << 5 << 0
                                    << QString();
        QTest::newRow("unknown order")
            << QByteArray(R"([{"order": 1, "state": 4}, {"order": 4242, "state": 5}])") << 422 << 0 << 0
            << "unknown order";
        QTest::newRow("more than ordered")
            << QByteArray(
                   R"([{"order": 1, "state": 4, "lines": [{"code": "BOS-0986494524", "delivered": 3}]}])")
            << 422 << 0 << 0 << "more than the 2 ordered";
        QTest::newRow("not a line of the order")
            << QByteArray(R"([{"order": 1, "state": 4, "lines": [{"code": "TRW-GDB1550", "delivered": 1}]}])")
            << 422 << 0 << 0 << "not a line of order 1";
    }
    // An order's state and delivered quantities set with the JSON body; a
    // rejected entry leaves every order as it was.
    void orderStates()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, state);
        QFETCH(int, delivered);
        QFETCH(QString, rejection);
        // Reference data up to invoices, pictures excluded, must exist before the order is placed.
        importExamplesBefore(QStringLiteral("invoices"));
        // QVERIFY inside the helper only leaves the helper, so a failure there is caught here.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(placeExampleOrder(db()), qint64(1));

        auto res = client().Post("/api/v1/order-states", bearer(m_ordersKey), body.toStdString(),
                                 "application/json");
        QVERIFY(res);
        QVERIFY2(res->status == status, res->body.c_str());
        const QJsonObject report = jsonOf(res);
        if (status == 200) {
            // An accepted body changes one row, order 1.
            QCOMPARE(tally(report), QList<qint64>({0, 1, 0, 0, 0}));
        } else {
            QVERIFY2(report[QStringLiteral("rejections")][0][QStringLiteral("reason")].toString().contains(
                         rejection),
                     res->body.c_str());
            QVERIFY(!report[QStringLiteral("written")].toBool());
        }
        // On 422 the state and the delivered quantity stay at 0. Even the valid first entry in the
        // "unknown order" row was not written.
        QCOMPARE(count(QStringLiteral("SELECT durum FROM siparisler WHERE idno = 1")), state);
        QCOMPARE(
            count(QStringLiteral("SELECT SUM(l.teslimedilen) FROM siparis_satirlari l JOIN stoklar s "
                                 "ON s.stokno = l.stokno WHERE l.idno = 1 AND s.barkod = 'BOS-0986494524'")),
            delivered);
    }

    void ownListener()
    {
        WebHostOptions options;
        // A free port for a second listener that serves only the API.
        options.apiPort = ServerProcess::freePort();
        startHost(options);
        QCOMPARE(m_host->apiPort(), options.apiPort);
        // The API listener asks for a key just like the main port.
        auto res = client(m_host->apiPort()).Post("/api/v1/order-states", "", "text/csv");
        QVERIFY(res);
        QCOMPARE(res->status, 401);
        res = client(m_host->apiPort()).Get("/");
        QVERIFY(res);
        QCOMPARE(res->status, 404); // no pages there
        QVERIFY(jsonOf(res).contains(QStringLiteral("error")));
    }

    // Every route the server registers is described in docs/openapi.yaml and
    // every path described there is served, with the import kinds there are.
    void routesMatchOpenApi()
    {
        QFile file(QStringLiteral(KOLVAR_SOURCE_DIR "/docs/openapi.yaml"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QSet<QString> described;
        bool inPaths = false;
        QString path;
        // Paths are keys indented two spaces under paths:, and methods are indented four spaces
        // below them.
        const QRegularExpression pathLine(QStringLiteral("^  (/\\S+):\\s*$"));
        const QRegularExpression methodLine(QStringLiteral("^    (get|post|put|patch|delete):\\s*$"));
        const QRegularExpression enumLine(QStringLiteral("^\\s+enum: \\[(.*)\\]\\s*$"));
        QStringList kinds;
        bool inKind = false;
        while (!file.atEnd()) {
            // chopped(1) removes the newline that readLine keeps.
            const QString line = QString::fromUtf8(file.readLine()).chopped(1);
            // The enum line after a "- name: kind" parameter lists the import kinds. This is read
            // anywhere in the file, before the paths check.
            if (line.trimmed() == u"- name: kind")
                inKind = true;
            else if (const auto m = enumLine.match(line); inKind && m.hasMatch()) {
                kinds = m.captured(1).split(QStringLiteral(", "));
                inKind = false;
            }
            // A non-empty line that starts with neither a space nor # is a top-level key, and only
            // paths: turns the section on.
            if (!line.isEmpty() && !line.startsWith(u' ') && !line.startsWith(u'#'))
                inPaths = line.startsWith(u"paths:");
            if (!inPaths)
                continue;
            if (const auto m = pathLine.match(line); m.hasMatch())
                path = m.captured(1);
            else if (const auto m = methodLine.match(line); m.hasMatch() && !path.isEmpty())
                described.insert(m.captured(1).toUpper() + u' ' + path);
        }
        QSet<QString> served;
        // Every registered route must lie under /api/ and carry a scope that apiScopes knows.
        for (const ApiRoute &r : integrationApiRoutes()) {
            QVERIFY(r.path.startsWith(u"/api/"));
            QVERIFY(apiScopes().contains(r.scope));
            served.insert(r.method + u' ' + r.path);
        }
        QVERIFY(!served.isEmpty());
        // The two sets must be equal, so an undescribed route and a described path that is not
        // served both fail.
        QCOMPARE(described, served);
        // The import kinds it lists are the importer's.
        QCOMPARE(kinds, exchange::importKinds());
    }
};

QTEST_GUILESS_MAIN(TestIntegrationApi)
#include "tst_integrationapi.moc"
