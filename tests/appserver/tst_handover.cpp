// Orders out to the back office: the export command's files, its
// exactly-once marking, and the push to a local HTTP sink.
#include "support/serverprocess.h"
#include "support/testdatabase.h"

#include <demo/demodata.h>
#include <exchange/orderexport.h>
#include <exchange/orderpush.h>
#include <storage/database.h>
#include <storage/handover.h>
#include <storage/orders.h>
#include <storage/settings.h>
#include <storage/users.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <map>
#include <mutex>
#include <thread>

using namespace kolvar::server;
using kolvar::Table;
using kolvar::testing::addBackendRows;
using kolvar::testing::CommandRun;
using kolvar::testing::runServerCommand;

namespace {

// A note that CSV must quote and a spreadsheet must not run as a formula.
const QString kNot = QStringLiteral("=1+1; \"acil\"\nŞüğİ");

// Forty stocks and no pictures give the tests orders with several lines while keeping seeding
// small.
void seed(const Database &db)
{
    demo::DemoOptions options;
    options.stocks = 40;
    options.maxPictures = 0;
    demo::seedDemo(db, options);
}

// Reads the first column of the first row as an integer; the callers pass COUNT(*) queries.
qint64 count(const Database &db, const QString &sql)
{
    return Query(db, sql).exec().scalar().toLongLong();
}

// Runs "export orders --db <url>" plus the extra arguments as a separate server process. The
// second argument, 120'000, is the limit passed to runServerCommand.
CommandRun exportOrders(const QString &url, const QStringList &extra)
{
    return runServerCommand(
        QStringList{QStringLiteral("export"), QStringLiteral("orders"), QStringLiteral("--db"), url} + extra,
        120'000);
}

// Gives an empty array when the file cannot be opened, so a missing file never equals expected
// content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Rows of a ';' CSV with quoted fields, the BOM taken off.
QList<QStringList> parseCsv(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes, a doubled quote yields one quote and skips its partner, and a single
            // quote ends the quoting. Every other character is kept, including ';' and newline,
            // which is how kNot's embedded newline survives. Example: a;"b""c" followed by a
            // newline gives the row a and b"c.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"')
                field += text.at(++i);
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u';') {
            row << field;
            field.clear();
        } else if (c == u'\n') {
            // An unquoted newline ends both the field and the row. A final row without a trailing
            // newline is not returned, and carriage returns outside quotes are dropped, so CRLF
            // rows parse the same way.
            row << field;
            field.clear();
            rows << row;
            row.clear();
        } else if (c != u'\r') {
            field += c;
        }
    }
    return rows;
}

// The order with the most lines: what the export says of it, as flat
// name/value maps (its order fields, then one per line).
struct Exported {
    // This holds every field of the order object, including its nested lines. The test compares
    // only the scalar fields.
    QVariantMap order;
    QList<QVariantMap> lines;
};

// When no order has this number, both members stay empty and the test's size comparison fails.
Exported fromJson(const QByteArray &bytes, qint64 idno)
{
    Exported e;
    for (const QJsonValue &v : QJsonDocument::fromJson(bytes).object().value(u"orders").toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value(u"order_no").toInteger() != idno)
            continue;
        e.order = o.toVariantMap();
        for (const QJsonValue &l : o.value(u"lines").toArray())
            e.lines << l.toObject().toVariantMap();
    }
    return e;
}

// The CSV has one row per order line, with the order's fields repeated on each. The order map is
// therefore taken from the last matching row, and every matching row counts as a line.
Exported fromCsv(const QByteArray &bytes, qint64 idno)
{
    const QList<QStringList> rows = parseCsv(bytes);
    Exported e;
    if (rows.isEmpty())
        return e;
    const QStringList header = rows.first();
    for (const QStringList &row : rows.mid(1)) {
        QVariantMap m;
        for (qsizetype i = 0; i < header.size(); ++i)
            m.insert(header.at(i), row.value(i));
        if (m.value(QStringLiteral("order_no")).toLongLong() != idno)
            continue;
        e.order = m;
        e.lines << m;
    }
    return e;
}

// The back office's stand-in: answers 500 to the first `failures` POSTs of
// each order, then 200, and counts what it received.
class HttpSink
{
public:
    // The failure count is kept per order number across all of that order's POSTs, not across the
    // whole run.
    explicit HttpSink(int failures)
    {
        m_server.Post("/orders", [this, failures](const httplib::Request &req, httplib::Response &res) {
            const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            const qint64 idno = o.value(u"order_no").toInteger();
            // A request is well formed when it carries the bearer token the test stores as
            // aktarim_anahtar, the idempotency key "order-" plus its order_no, and a non-empty
            // lines array.
            const bool ok = req.get_header_value("Authorization") == "Bearer gizli" &&
                            req.get_header_value("Idempotency-Key") == "order-" + std::to_string(idno) &&
                            !o.value(u"lines").toArray().isEmpty();
            std::lock_guard lock(m_mutex);
            // Every POST is counted, including malformed ones, so requests() reports attempts per
            // order.
            const int n = ++m_requests[idno];
            if (ok && n > failures) {
                ++m_accepted[idno];
                res.status = 200;
            } else {
                // A malformed request always gets 400. A well-formed one gets 500 until its count
                // passes failures: with failures = 2, the first two get 500 and the third gets
                // 200.
                res.status = ok ? 500 : 400;
                res.set_content("back office busy", "text/plain");
            }
        });
        // Binds to a free loopback port and keeps it for url(). Listening then happens on a
        // separate thread.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits up to about 5 s for the server thread to start listening before the test pushes.
        for (int i = 0; i < 5000 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HttpSink()
    {
        // stop() makes listen_after_bind return, so join does not block.
        m_server.stop();
        m_thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/orders").arg(m_port); }
    // Returns a copy taken under the lock, because the handler updates the maps from the server's
    // threads.
    std::map<qint64, int> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    std::map<qint64, int> accepted() const
    {
        std::lock_guard lock(m_mutex);
        return m_accepted;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::map<qint64, int> m_requests, m_accepted;
};

// Rows of "backend" and "format", each format on each engine.
void addFormatRows(std::initializer_list<const char *> formats)
{
    // Row names take the form "sqlite json" or "postgresql csv".
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("format");
    for (const char *backend : {"sqlite", "postgresql"})
        for (const char *format : formats)
            QTest::addRow("%s %s", backend, format)
                << QString::fromLatin1(backend) << QString::fromLatin1(format);
}

} // namespace

class tst_Handover : public QObject
{
    Q_OBJECT

private slots:
    // A warning per refused push is the point, but not in the test's output.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("kolvar.handover.*=false")); }
    void exportMatchesOrder_data();
    void exportMatchesOrder();
    void markedOnce_data();
    void markedOnce();
    void failedWriteMarksNothing_data();
    void failedWriteMarksNothing();
    void claimIsExclusive_data() { addBackendRows(); }
    void claimIsExclusive();
    void pushDeliversOnce_data();
    void pushDeliversOnce();
};

void tst_Handover::exportMatchesOrder_data()
{
    addFormatRows({"json", "csv"});
}

// The exported order has the lines and totals the order windows show.
void tst_Handover::exportMatchesOrder()
{
    QFETCH(QString, backend);
    QFETCH(QString, format);
    KOLVAR_TEST_DATABASE(t, backend);
    const Database &db = t->db();
    seed(db);
    // Picks the order with the most lines, with ties broken by the lowest idno, so the
    // line-by-line comparison covers as many lines as possible.
    const qint64 idno = Query(db, QStringLiteral("SELECT idno FROM siparis_satirlari GROUP BY idno "
                                                 "ORDER BY COUNT(*) DESC, idno LIMIT 1"))
                            .exec()
                            .scalar()
                            .toLongLong();
    // Stores kNot as the note so the export has to deal with the quote, the semicolon, the newline
    // and the leading '='.
    Query(db, QStringLiteral("UPDATE siparisler SET aciklama = ? WHERE idno = ?"), {kNot, idno});
    // The test's own connection is closed before the export command, a separate process, opens the
    // same database.
    db.closeThreadConnection();

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("orders.") + format);
    const CommandRun r = exportOrders(t->url(), {QStringLiteral("--out"), file});
    QVERIFY2(r.code == 0, qPrintable(r.out));
    const QByteArray bytes = readAll(file);
    const Exported e = format == u"json" ? fromJson(bytes, idno) : fromCsv(bytes, idno);

    Session manager;
    manager.musteriTipi = 2; // sees every account
    const Table lines = siparisSatirlari(db, manager, 0, idno);
    // At least two lines are required so that line order in the export matters.
    QVERIFY(lines.rowCount() >= 2);
    QCOMPARE(e.lines.size(), lines.rowCount());
    // The account number of the order's first line selects which account's orders to list.
    const qint64 carino = lines.integer(0, lines.columnIndex(u"CARINO"));
    const Table orders = siparisler(db, manager, carino);
    int row = -1;
    // row stays -1 if the order is not among that account's orders, which fails the next check.
    for (int i = 0; i < orders.rowCount(); ++i)
        if (orders.integer(i, orders.columnIndex(u"IDNO")) == idno)
            row = i;
    QVERIFY(row >= 0);
    const auto real = [](const Table &t, int r, const char *column) {
        return t.real(r, t.columnIndex(QString::fromLatin1(column)));
    };
    QCOMPARE(e.order.value(QStringLiteral("net_total")).toDouble(), real(orders, row, "NETTUTAR"));
    QCOMPARE(e.order.value(QStringLiteral("vat_total")).toDouble(), real(orders, row, "VERGI"));
    QCOMPARE(e.order.value(QStringLiteral("gross_total")).toDouble(), real(orders, row, "TUTAR"));
    QCOMPARE(e.order.value(QStringLiteral("account_code")).toString(),
             orders.string(row, orders.columnIndex(u"CARIKOD")));
    // CSV keeps the note as typed but for the apostrophe that stops a formula.
    QCOMPARE(e.order.value(QStringLiteral("note")).toString(), format == u"csv" ? u'\'' + kNot : kNot);

    const QList<QPair<const char *, const char *>> pairs{{"quantity", "MIKTAR"},
                                                         {"delivered_quantity", "TESLIMEDILEN"},
                                                         {"unit_price", "BIRIMFIYAT"},
                                                         {"discount_1", "INDIRIMORANI1"},
                                                         {"discount_2", "INDIRIMORANI2"},
                                                         {"discount_4", "INDIRIMORANI4"},
                                                         {"net_unit_price", "NETBIRIMFIYAT"},
                                                         {"net_amount", "NETTUTAR"},
                                                         {"vat_rate", "KDV"},
                                                         {"vat_amount", "VERGITUTARI"},
                                                         {"gross_amount", "TUTAR"}};
    for (int i = 0; i < lines.rowCount(); ++i) {
        QCOMPARE(e.lines.at(i).value(QStringLiteral("stock_code")).toString(),
                 lines.string(i, lines.columnIndex(u"BARKOD")));
        QCOMPARE(e.lines.at(i).value(QStringLiteral("currency")).toString(),
                 lines.string(i, lines.columnIndex(u"KUR")));
        // Each listed field must equal its column exactly as a double; a failure names the line
        // index and field.
        for (const auto &[field, column] : pairs)
            QVERIFY2(e.lines.at(i).value(QString::fromLatin1(field)).toDouble() == real(lines, i, column),
                     qPrintable(QStringLiteral("line %1 %2").arg(i).arg(QLatin1String(field))));
    }
}

void tst_Handover::markedOnce_data()
{
    addFormatRows({"csv", "json", "xlsx"});
}

// --new --mark hands every order over once: the second run finds none.
void tst_Handover::markedOnce()
{
    QFETCH(QString, backend);
    QFETCH(QString, format);
    KOLVAR_TEST_DATABASE(t, backend);
    const Database &db = t->db();
    seed(db);
    const qint64 orders = count(db, QStringLiteral("SELECT COUNT(*) FROM siparisler"));
    const qint64 lines = count(db, QStringLiteral("SELECT COUNT(*) FROM siparis_satirlari"));
    db.closeThreadConnection();

    QTemporaryDir dir;
    for (int run = 0; run < 2; ++run) {
        // Each run writes its own file, so the second run's empty output is checked separately.
        const QString file = dir.filePath(QStringLiteral("run%1.%2").arg(run).arg(format));
        const CommandRun r = exportOrders(
            t->url(), {QStringLiteral("--new"), QStringLiteral("--mark"), QStringLiteral("--out"), file});
        QVERIFY2(r.code == 0, qPrintable(r.out));
        // The second run must find no unmarked orders, so it expects 0 orders and 0 lines.
        const qint64 n = run == 0 ? orders : 0;
        QVERIFY2(r.out.contains(QStringLiteral("exported %1 orders (%2 lines) to %3; marked %1 handed over")
                                    .arg(n)
                                    .arg(run == 0 ? lines : 0)
                                    .arg(file)),
                 qPrintable(r.out));
        // No leftover file with a .part suffix may remain next to the output.
        QVERIFY(!QFile::exists(file + QStringLiteral(".part")));
        const QByteArray bytes = readAll(file);
        if (format == u"json")
            QCOMPARE(QJsonDocument::fromJson(bytes).object().value(u"orders").toArray().size(), n);
        else if (format == u"csv")
            QCOMPARE(parseCsv(bytes).size(), 1 + (run == 0 ? lines : 0));
        else
            QVERIFY(bytes.startsWith("PK\x03\x04"));
    }
    // After both runs every order must carry both handover marks.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM siparisler WHERE aktar = 0 OR aktar_zamani = 0")),
             0);
    // Only one audit row across both runs: the second run, which exports nothing, must not add
    // another.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM denetim WHERE islem = 'SIPARIS AKTAR'")), 1);
}

void tst_Handover::failedWriteMarksNothing_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("out"); // relative to a temporary folder
    for (const char *backend : {"sqlite", "postgresql"}) {
        QTest::addRow("%s: folder missing", backend)
            << QString::fromLatin1(backend) << QStringLiteral("no/such.csv");
        QTest::addRow("%s: file exists", backend)
            << QString::fromLatin1(backend) << QStringLiteral("old.csv");
    }
}

// A run that cannot write its file whole (or would replace one not yet
// read) fails and marks nothing, so the orders come again.
void tst_Handover::failedWriteMarksNothing()
{
    QFETCH(QString, backend);
    QFETCH(QString, out);
    KOLVAR_TEST_DATABASE(t, backend);
    const Database &db = t->db();
    seed(db);
    db.closeThreadConnection();
    QTemporaryDir dir;
    // old.csv exists in both rows. In "file exists" it is the target; in "folder missing" the test
    // only checks that it is untouched.
    QFile old(dir.filePath(QStringLiteral("old.csv")));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("unread orders\n") > 0);
    old.close();

    const CommandRun r = exportOrders(t->url(), {QStringLiteral("--new"), QStringLiteral("--mark"),
                                                 QStringLiteral("--out"), dir.filePath(out)});
    // The run must end with a nonzero exit code, the database must show no marks, and the old file
    // must keep its content.
    QVERIFY2(r.code != 0, qPrintable(r.out));
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM siparisler WHERE aktar <> 0")), 0);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM denetim WHERE islem = 'SIPARIS AKTAR'")), 0);
    QCOMPARE(readAll(old.fileName()), QByteArray("unread orders\n"));
}

// Of two servers claiming at the same moment only one gets an order; it
// comes again once its claim has run out.
void tst_Handover::claimIsExclusive()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    const Database &db = t->db();
    seed(db);
    const qint64 now = 1'000'000;
    // The first claim at this moment takes one order.
    const QList<HandoverOrder> first = claimDueHandovers(db, now, 3, 90, 1);
    QCOMPARE(first.size(), 1);
    // A second claim at the same moment must get a different order, because the first one is still
    // claimed.
    const QList<HandoverOrder> second = claimDueHandovers(db, now, 3, 90, 1);
    QCOMPARE(second.size(), 1);
    QVERIFY(second.first().idno != first.first().idno);
    // At now + 90 the first order can be claimed again. It comes back with aktarDeneme at 2 and
    // its lines loaded.
    const QList<HandoverOrder> later = claimDueHandovers(db, now + 90, 3, 90, 1);
    QCOMPARE(later.size(), 1);
    QCOMPARE(later.first().idno, first.first().idno);
    QCOMPARE(later.first().aktarDeneme, 2);
    QVERIFY(!later.first().satirlar.isEmpty());
}

void tst_Handover::pushDeliversOnce_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("failures");    // 500 answers per order before a 200
    QTest::addColumn<int>("maxAttempts"); // the policy's
    for (const char *backend : {"sqlite", "postgresql"}) {
        QTest::addRow("%s: 500 twice, then 200", backend) << QString::fromLatin1(backend) << 2 << 5;
        QTest::addRow("%s: attempts used up", backend) << QString::fromLatin1(backend) << 99 << 3;
    }
}

// Each order reaches the back office exactly once through its refusals and
// is marked; one whose attempts are used up stays for export orders --new.
void tst_Handover::pushDeliversOnce()
{
    QFETCH(QString, backend);
    QFETCH(int, failures);
    QFETCH(int, maxAttempts);
    KOLVAR_TEST_DATABASE(t, backend);
    const Database &db = t->db();
    seed(db);
    const qint64 orders = count(db, QStringLiteral("SELECT COUNT(*) FROM siparisler"));
    HttpSink sink(failures);

    exchange::HandoverPolicy policy;
    // The first field is the maximum number of attempts, as the data column says.
    policy.retry = {maxAttempts, 1, 4, 10};
    policy.timeoutSeconds = 5;
    policy.batch = 1000;
    qint64 now = 2'000'000;
    // With no aktarim_url setting, pushDue returns 0 and sends nothing.
    QCOMPARE(exchange::pushDue(db, policy, now), 0); // no URL: off
    writeSetting(db, QStringLiteral("aktarim_url"), sink.url());
    writeSetting(db, QStringLiteral("aktarim_anahtar"), QStringLiteral("gizli"));
    int passes = 0;
    // passes counts only passes that handled something. The loop ends on the first pass returning
    // 0, or when passes reaches 20.
    while (exchange::pushDue(db, policy, now) > 0 && ++passes < 20)
        now += 100; // past every pause and claim
    // Reaching 20 would mean the pushes never settled.
    QVERIFY(passes < 20);

    // Delivery happens when a 200 comes within the attempts. With failures 2 and maxAttempts 5 the
    // third POST succeeds; with failures 99 and maxAttempts 3 it never does.
    const bool delivered = failures < maxAttempts;
    const std::map<qint64, int> requests = sink.requests(), accepted = sink.accepted();
    QCOMPARE(qint64(requests.size()), orders);
    for (const auto &[idno, n] : requests) {
        // Each order sees failures + 1 requests when delivered, which is 3 here, or exactly
        // maxAttempts when its attempts are used up, also 3 here.
        QCOMPARE(n, delivered ? failures + 1 : maxAttempts);
        // count() guards the lookup because std::map::at throws on a missing key.
        QCOMPARE(accepted.count(idno) ? accepted.at(idno) : 0, delivered ? 1 : 0);
    }
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM siparisler WHERE aktar = 1")),
             delivered ? orders : 0);
    // These are the orders still waiting for handover: none when delivered, every order otherwise.
    const QList<HandoverOrder> left = handoverOrders(db, {true, {}, 0});
    QCOMPARE(qint64(left.size()), delivered ? 0 : orders);
    if (!delivered)
        QVERIFY2(left.first().aktarHata.startsWith(QLatin1String("HTTP 500: back office busy")),
                 qPrintable(left.first().aktarHata));
}

QTEST_GUILESS_MAIN(tst_Handover)
#include "tst_handover.moc"
