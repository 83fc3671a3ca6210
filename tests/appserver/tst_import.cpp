/*
 * Drives the exchange importer against test databases, both in process through runImport and as
 * the server binary's import command in a child process, and checks what reaches the tables. Each
 * test builds its database with KOLVAR_TEST_DATABASE, for the backend its data row names. Input
 * comes from the example files or from CSV written into a QTemporaryDir. Results are read back
 * with plain SQL counts, stokAra searches and the integrity check tutarlilikDenetle. initTestCase
 * switches on fast password hashing before any slot imports users.
 */
#include "support/exampledata.h"
#include "support/serverprocess.h"
#include "support/testdatabase.h"

#include <exchange/importer.h>
#include <methods/authpassword.h>
#include <storage/basket.h>
#include <storage/database.h>
#include <storage/integrity.h>
#include <storage/orders.h>
#include <storage/stocks.h>
#include <storage/users.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kolvar::server;
using namespace kolvar::server::exchange;
using kolvar::testing::addBackendRows;
using kolvar::testing::examplePath;
using kolvar::testing::kExampleOrder;
using kolvar::testing::placeExampleOrder;

namespace {

// Returns the full path of name inside dir. A failed open or a short write stops the whole run
// with qFatal, so no test goes on to import a partial file.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Runs the importer in process with actor "test". By default it does an upsert that writes; the
// Replace and dry-run cases pass mode and dryRun themselves. The report comes back as is, so the
// caller checks ok().
ImportReport importFile(const Database &db, const QString &kind, const QString &path,
                        ImportMode mode = ImportMode::Upsert, bool dryRun = false)
{
    ImportOptions o;
    o.kind = kind;
    o.mode = mode;
    o.dryRun = dryRun;
    o.actor = QStringLiteral("test");
    return runImport(db, path, o);
}

// Flattens a report into text for failure messages and substring checks: the fatal line first,
// which starts with "fatal: " even when fatal is empty, then one line per rejection in
// rejectionText's format. An expected phrase may therefore come from either part.
QString describe(const ImportReport &r)
{
    QStringList lines{QStringLiteral("fatal: ") + r.fatal};
    for (const ImportRejection &x : r.rejections)
        lines << ImportReport::rejectionText(x);
    return lines.join(u'\n');
}

// Returns the first column of the first row as a 64-bit integer. It serves for counts, single ids
// and money rounded to whole cents alike.
qint64 count(const Database &db, const QString &sql)
{
    Query q(db, sql);
    q.exec();
    return q.scalar(0).toLongLong();
}

// Every table an import may write, counted: a refused file leaves them all.
QList<qint64> tableCounts(const Database &db)
{
    // The list is compared whole, so its order must stay the same between the before and after
    // calls.
    QList<qint64> n;
    for (const char *t :
         {"stoklar", "stok_kodlari", "saticilar", "cariler", "kullanicilar", "ekstre", "faturalar",
          "fatura_satirlari", "tahsilatlar", "teslim_cinsleri", "kargolar", "stok_resimleri"})
        n << count(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t)));
    // ayarlar is counted only for keys matching the kur_ pattern, so other settings are left out
    // of the comparison.
    n << count(db, QStringLiteral("SELECT COUNT(*) FROM ayarlar WHERE anahtar LIKE 'kur_%'"));
    return n;
}

} // namespace

class tst_Import : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first slot, so every later user import uses the fast hashing setting.
    void initTestCase() { setFastPasswordHashing(true); }
    void examplesImportCleanly_data() { addBackendRows(); }
    void examplesImportCleanly();
    void badFileWritesNothing_data();
    void badFileWritesNothing();
    void replaceWithdrawsAndKeepsHistory_data() { addBackendRows(); }
    void replaceWithdrawsAndKeepsHistory();
    void writtenValuesReadBackExactly_data() { addBackendRows(); }
    void writtenValuesReadBackExactly();
    void killedImportCompletesOnRerun();
    void commandReportsRejections();
};

// A fresh database takes every example, in dependency order, and the same
// files a second time change nothing.
void tst_Import::examplesImportCleanly()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    const Database &db = t->db();
    // kExampleOrder lists the kinds so that each file's references are already in place.
    // order-states refers to order 1, which placeExampleOrder creates just before that file is
    // imported.
    for (const QString &kind : kExampleOrder) {
        if (kind == u"order-states")
            QCOMPARE(placeExampleOrder(db), qint64(1));
        const ImportReport r = importFile(db, kind, examplePath(kind));
        QVERIFY2(r.ok(), qPrintable(kind + u'\n' + describe(r)));
        QVERIFY2(r.warnings.isEmpty(), qPrintable(r.warnings.join(u'\n')));
        // Every example must add or change at least one row on its first import, so a file that
        // matches nothing fails here.
        QVERIFY2(r.added + r.changed > 0, qPrintable(kind));
        // The rerun must report every row the first run touched as unchanged and write nothing.
        // For example, 4 added, 0 changed and 0 unchanged becomes 0, 0, 4 with written false.
        const ImportReport again = importFile(db, kind, examplePath(kind));
        QVERIFY2(again.ok() && again.added == 0 && again.changed == 0 &&
                     again.unchanged == r.added + r.changed + r.unchanged && !again.written,
                 qPrintable(kind));
    }

    // What the dealers will see of it.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM stoklar WHERE cekildi = 0")), qint64(4));
    QCOMPARE(stokAra(db, QStringLiteral("77362213"), 50).size(), 2); // an OE number shared by two makers
    QCOMPARE(stokAra(db, QStringLiteral("0986494524"), 50).size(), 1);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM stok_resimleri")), qint64(2));
    // Money is compared as whole cents after ROUND(x * 100), so a list price of 1299.00 must read
    // back as 129900 on both backends.
    QCOMPARE(count(db, QStringLiteral(
                           "SELECT ROUND(listefiyat * 100) FROM stoklar WHERE barkod = 'BOS-0986494524'")),
             qint64(129900));
    // The password is a hash; a user imported without one cannot sign in yet.
    Query pw(db, QStringLiteral("SELECT sifre_hash FROM kullanicilar WHERE adi = 'OZOTO'"));
    const QString hash = pw.exec().scalar().toString();
    // The stored value must not contain the plain-text password from the file.
    QVERIFY(!hash.contains(QLatin1String("Oz-Oto")));
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM kullanicilar WHERE aktif = 1")), qint64(3));
    // The login window sends what is typed in capitals.
    QVERIFY(verifyPassword(QStringLiteral("OZ-OTO-2026!"), hash));
    // An empty sifre_hash marks the user imported without a password.
    QCOMPARE(count(db, QStringLiteral(
                           "SELECT COUNT(*) FROM kullanicilar WHERE adi = 'CINAR' AND sifre_hash = ''")),
             qint64(1));
    // Invoice totals from the lines: 2 × 1250 −10 % −5 % and 10 × 245.90 −10 % −5 %, 20 % VAT.
    QCOMPARE(
        count(db, QStringLiteral("SELECT ROUND(toplam * 100) FROM faturalar WHERE evrakno = 'FT2026000101'")),
        qint64(508788));
    QCOMPARE(
        count(db, QStringLiteral("SELECT COUNT(*) FROM ekstre WHERE evrak = 'FATURA' AND belge IS NOT NULL")),
        qint64(2));
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM ekstre WHERE evrak = 'TAHSILAT'")), qint64(2));
    // After the order-states file, order 1 has state 3 and one unit delivered over all its lines.
    QCOMPARE(count(db, QStringLiteral("SELECT durum FROM siparisler WHERE idno = 1")), qint64(3));
    QCOMPARE(count(db, QStringLiteral("SELECT SUM(teslimedilen) FROM siparis_satirlari WHERE idno = 1")),
             qint64(1));
    // One audit row per import call, counting each rerun that wrote nothing, hence twice the
    // number of example kinds.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM denetim WHERE islem = 'ICE AKTARMA'")),
             qint64(2 * kExampleOrder.size()));
    // An empty list of findings from the integrity check is the pass condition after each import
    // sequence.
    QVERIFY(tutarlilikDenetle(db).bulgular.isEmpty());
}

void tst_Import::badFileWritesNothing_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected"); // in the fatal message or a rejection

    const QByteArray stockHead = "stok_kodu;adi;liste_fiyati\n";
    const QByteArray longLine = stockHead + "A-1;" + QByteArray(1100 * 1024, 'X') + ";1,5\nA-2;İKİ;2,5\n";
    const struct {
        const char *name, *kind;
        QByteArray content;
        const char *expected;
    } cases[] = {
        {"missing required column", "stocks", "stok_kodu;liste_fiyati\nA-1;1,5\n",
         "missing required column adi"},
        {"required value empty", "stocks", stockHead + "A-1;;1,5\n",
         "line 2, column adi: required value missing"},
        {"code twice", "stocks", stockHead + "A-1;BIR;1,5\nA-2;IKI;2,5\na-1;UC;3,5\nA-1;DORT;4,5\n",
         "line 5, column stok_kodu: value 'A-1': also on line 2"},
        {"negative price", "stocks", stockHead + "A-1;BIR;-1,5\n", "value '-1,5': negative"},
        {"unreadable number", "stocks", stockHead + "A-1;BIR;1,5\nA-2;IKI;12a\n",
         "line 3, column liste_fiyati: value '12a': not a number"},
        {"both separators", "stocks", stockHead + "A-1;BIR;1,5\nA-2;IKI;2.5\n",
         "decimal separator is ambiguous"},
        {"only thousands", "stocks", stockHead + "A-1;BIR;1.250\n", "give --decimal"},
        {"state out of range", "stock-states", "stok_kodu;durum\nA-1;9\n", "out of range"},
        {"unknown stock", "prices", "stok_kodu;liste_fiyati\nNOPE-1;1,5\n", "value 'NOPE-1': unknown stock"},
        {"unknown account", "users", "kullanici_adi;tip;cari_kodu\nX;0;999.99\n", "unknown account"},
        {"dealer without account", "users", "kullanici_adi;tip\nX;0\n", "a dealer needs cari_kodu"},
        {"unknown representative", "accounts", "cari_kodu;cari_adi;satici_no\n1;BIR;77\n",
         "unknown representative"},
        {"broken UTF-8", "stocks", stockHead + "A-1;B\xff\xfeR;1,5\n", "invalid UTF-8"},
        {"unclosed quote", "stocks", stockHead + "A-1;\"BIR;1,5\nA-2;IKI;2,5\n", "unclosed quote"},
        {"line over 1 MiB", "stocks", longLine, "line 2"},
        {"unknown order", "order-states", "siparis_no;durum\n4242;5\n", "unknown order"},
    };
    // Every case runs on both backends. The row name carries both parts, so a failure names its
    // backend.
    for (const char *backend : {"sqlite", "postgresql"})
        for (const auto &c : cases)
            QTest::addRow("%s: %s", backend, c.name)
                << QString::fromLatin1(backend) << QString::fromLatin1(c.kind) << c.content
                << QString::fromUtf8(c.expected);
}

// Each fault of a file is named with its line and column, and nothing of
// the file is written, not even its good rows.
void tst_Import::badFileWritesNothing()
{
    QFETCH(QString, backend);
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    KOLVAR_TEST_DATABASE(t, backend);
    const Database &db = t->db();
    QTemporaryDir dir;
    // The counts are taken before the import, so the comparison holds whatever the new database
    // already has.
    const QList<qint64> before = tableCounts(db);
    const ImportReport r = importFile(db, kind, writeFile(dir, QStringLiteral("in.csv"), content));
    // The refusal must show in ok(), in the text and in written alike.
    QVERIFY(!r.ok());
    QVERIFY2(describe(r).contains(expected), qPrintable(describe(r)));
    QVERIFY(!r.written);
    // Equal counts prove that no good row slipped in either, such as A-1 in the "unreadable
    // number" case.
    QCOMPARE(tableCounts(db), before);
}

// Upsert, then replace with a file that lacks a stock an order refers to,
// then the same file again: the withdrawn stock leaves the searches and the
// basket, its order line stays.
void tst_Import::replaceWithdrawsAndKeepsHistory()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    const Database &db = t->db();
    // Imports every example kind up to and including stocks, then the delivery kinds, cargo kinds
    // and carriers, before the order is placed. Each must succeed.
    for (const QString &kind : kExampleOrder.mid(0, kExampleOrder.indexOf(u"stocks") + 1) +
                                   QStringList{QStringLiteral("delivery-kinds"),
                                               QStringLiteral("cargo-kinds"), QStringLiteral("carriers")})
        QVERIFY2(importFile(db, kind, examplePath(kind)).ok(), qPrintable(kind));
    QCOMPARE(placeExampleOrder(db), qint64(1));

    QTemporaryDir dir;
    QFile f(examplePath(QStringLiteral("stocks")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray without;
    // Rebuilds the example stocks file without the MAN-W7008 row and with every ";42" turned into
    // ";41". Empty pieces, including the one after the final newline, are dropped rather than
    // written as blank rows. The QByteArray copy is needed because line is a const reference and
    // replace changes its target.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.startsWith("MAN-W7008") && !line.isEmpty())
            without += QByteArray(line).replace(";42", ";41") + '\n'; // and a changed quantity
    const QString path = writeFile(dir, QStringLiteral("stocks.csv"), without);

    // A dry run in Replace mode already counts the withdrawal but writes nothing, so the search
    // still finds W7008.
    ImportReport dry = importFile(db, QStringLiteral("stocks"), path, ImportMode::Replace, true);
    QVERIFY2(dry.ok(), qPrintable(describe(dry)));
    QCOMPARE(dry.withdrawn, 1);
    QVERIFY(!dry.written);
    QCOMPARE(stokAra(db, QStringLiteral("W7008"), 10).size(), 1);

    const ImportReport r = importFile(db, QStringLiteral("stocks"), path, ImportMode::Replace);
    QVERIFY2(r.ok(), qPrintable(describe(r)));
    // Of the three stocks left in the file, one carried ;42 and so changed, two are unchanged, and
    // MAN-W7008 is withdrawn: 0, 1, 2, 1. The second Replace finds all three unchanged and nothing
    // left to withdraw.
    QCOMPARE(QList<qint64>({r.added, r.changed, r.unchanged, r.withdrawn}), QList<qint64>({0, 1, 2, 1}));
    const ImportReport again = importFile(db, QStringLiteral("stocks"), path, ImportMode::Replace);
    QCOMPARE(QList<qint64>({again.added, again.changed, again.unchanged, again.withdrawn}),
             QList<qint64>({0, 0, 3, 0}));

    const qint64 stokno = count(db, QStringLiteral("SELECT stokno FROM stoklar WHERE barkod = 'MAN-W7008'"));
    QVERIFY(stokno > 0); // withdrawn, not deleted
    QCOMPARE(stokAra(db, QStringLiteral("W7008"), 10).size(), 0);
    QCOMPARE(stokAra(db, QStringLiteral("RENAULT CLIO"), 10).size(), 0);
    const qint64 carino =
        count(db, QStringLiteral("SELECT carino FROM cariler WHERE carikod = '120.01.001'"));
    // sepeteEkle returns 0 for the withdrawn stock: it can no longer go into the basket of account
    // 120.01.001.
    QCOMPARE(sepeteEkle(db, 1, carino, stokno, 1, std::nullopt), qint64(0));
    // The order line placed earlier still refers to the withdrawn stock by its stokno.
    QCOMPARE(
        count(db, QStringLiteral("SELECT COUNT(*) FROM siparis_satirlari WHERE stokno = %1").arg(stokno)),
        qint64(1));

    // Back in the file, it is found again.
    QVERIFY(importFile(db, QStringLiteral("stocks"), examplePath(QStringLiteral("stocks"))).ok());
    QCOMPARE(stokAra(db, QStringLiteral("W7008"), 10).size(), 1);
    QVERIFY(tutarlilikDenetle(db).bulgular.isEmpty());
}

// New and changed rows go to the table many to a statement: texts with
// quotes, backslashes and Turkish letters, large whole numbers and prices
// are stored as the file has them, and the search finds the changed codes.
void tst_Import::writtenValuesReadBackExactly()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    const Database &db = t->db();
    QTemporaryDir dir;
    const QByteArray header = "stok_kodu;barkod_no;adi;oem1;marka;kdv;liste_fiyati;kampanya;durum;kalan\n";
    // In the first file, ÇAY-1's name has doubled quotes inside a quoted field and a backslash,
    // and its price 1.234.567,89 uses points as thousands separators. ÇAY-2 has empty oem1 and
    // marka and braces and brackets in its name.
    const QString first = writeFile(dir, QStringLiteral("first.csv"),
                                    header + "ÇAY-1;8690000010001;\"ÖN \"\"ÖZEL\"\" BALATA \\ 1/2\";"
                                             "11-22;BOSCH;20;1.234.567,89;1;2;3,5\n"
                                             "ÇAY-2;0;ŞİŞE {a}[b];;;10;0,01;0;0;0\n");
    ImportReport r = importFile(db, QStringLiteral("stocks"), first);
    QVERIFY2(r.ok(), qPrintable(describe(r)));
    QCOMPARE(r.added, 2);

    // The second file changes only ÇAY-1: an 18-digit barcode, still within qint64, OE code 33-44
    // in place of 11-22, another brand and a price of 999.999.999,99. ÇAY-2 repeats its row
    // exactly, so it counts as unchanged.
    const QString changed = writeFile(dir, QStringLiteral("changed.csv"),
                                      header + "ÇAY-1;987654321098765432;YAĞ \"FİLTRESİ\";33-44;MANN;10;"
                                               "999.999.999,99;0;5;0\n"
                                               "ÇAY-2;0;ŞİŞE {a}[b];;;10;0,01;0;0;0\n");
    r = importFile(db, QStringLiteral("stocks"), changed);
    QVERIFY2(r.ok(), qPrintable(describe(r)));
    QCOMPARE(QList<qint64>({r.added, r.changed, r.unchanged}), QList<qint64>({0, 1, 1}));

    Query q(db,
            QStringLiteral("SELECT adi, barkodno, ROUND(listefiyat * 100), kdv, kampanya, durum, marka "
                           "FROM stoklar WHERE barkod = ?"),
            {QStringLiteral("ÇAY-1")});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("YAĞ \"FİLTRESİ\""));
    QCOMPARE(q.value(1).toLongLong(), 987654321098765432LL);
    // 999.999.999,99 read back through ROUND(listefiyat * 100) gives 99999999999 whole cents.
    QCOMPARE(q.value(2).toLongLong(), 99999999999LL);
    QCOMPARE(q.value(3).toDouble(), 10.0);
    QCOMPARE(q.value(4).toInt(), 0);
    QCOMPARE(q.value(5).toInt(), 5);
    QCOMPARE(q.value(6).toString(), QStringLiteral("MANN"));
    Query q2(db, QStringLiteral("SELECT adi FROM stoklar WHERE barkod = ?"), {QStringLiteral("ÇAY-2")});
    QVERIFY(q2.next());
    QCOMPARE(q2.value(0).toString(), QStringLiteral("ŞİŞE {a}[b]"));

    // The codes and the search text follow the change.
    QCOMPARE(stokAra(db, QStringLiteral("3344"), 10).size(), 1);
    // 1122 is the old OE code with its hyphen gone. Neither the search nor stok_kodlari may keep
    // it after the change.
    QCOMPARE(stokAra(db, QStringLiteral("1122"), 10).size(), 0);
    // FILTRESI, typed without the dotted capitals, must find the new name FİLTRESİ.
    QCOMPARE(stokAra(db, QStringLiteral("FILTRESI"), 10).size(), 1);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM stok_kodlari k JOIN stoklar s ON s.stokno = "
                                      "k.stokno WHERE s.barkod = 'ÇAY-1' AND k.kod = '1122'")),
             qint64(0));

    // Prices and states: only the changed rows are written.
    const QString prices = writeFile(dir, QStringLiteral("prices.csv"),
                                     "stok_kodu;liste_fiyati;kampanya_fiyati;kampanya\n"
                                     "ÇAY-1;12,34;10,5;1\nÇAY-2;0,01;0;0\n");
    r = importFile(db, QStringLiteral("prices"), prices);
    QVERIFY2(r.ok(), qPrintable(describe(r)));
    // ÇAY-2 repeats its stored list price and campaign flag and counts as unchanged. Only ÇAY-1 is
    // written.
    QCOMPARE(QList<qint64>({r.added, r.changed, r.unchanged}), QList<qint64>({0, 1, 1}));
    // The campaign price and flag are packed into one number: ROUND(10.5 * 100) + 1000000 * 1 =
    // 1050 + 1000000 = 1001050.
    QCOMPARE(count(db, QStringLiteral("SELECT ROUND(kampfiyat * 100) + 1000000 * kampanya FROM stoklar "
                                      "WHERE barkod = 'ÇAY-1'")),
             qint64(1001050));
    // The new list price 12,34 reads back as 1234 cents.
    QCOMPARE(count(db, QStringLiteral("SELECT ROUND(listefiyat * 100) FROM stoklar WHERE barkod = 'ÇAY-1'")),
             qint64(1234));
    QVERIFY(tutarlilikDenetle(db).bulgular.isEmpty());
}

// SQLite commits an import batch by batch: a process killed in the middle
// leaves a sound database with each row old or new, and the same file run
// again completes it.
void tst_Import::killedImportCompletesOnRerun()
{
    KOLVAR_TEST_DATABASE(t, QStringLiteral("sqlite"));
    const Database &db = t->db();
    // Large enough that the child process is usually still writing when the poll below sees 3000
    // rows. If it finishes first, the test is skipped rather than failed.
    constexpr int kStocks = 40000;
    QTemporaryDir dir;
    QByteArray csv = "stok_kodu;adi;oem1;marka;liste_fiyati\n";
    for (int i = 1; i <= kStocks; ++i)
        csv += QStringLiteral("K-%1;PARÇA %1;OE%2;MARKA;%3,50\n").arg(i).arg(i * 7).arg(i % 900).toUtf8();
    const QString path = writeFile(dir, QStringLiteral("big.csv"), csv);
    // This thread's connection is closed before another process opens the same SQLite database.
    db.closeThreadConnection();

    QProcess p;
    p.start(kolvar::testing::ServerProcess::binary(),
            {QStringLiteral("import"), QStringLiteral("stocks"), path, QStringLiteral("--db"), t->url()});
    QVERIFY(p.waitForStarted());
    qint64 written = 0;
    // Polls the stock count for up to 120 seconds until at least 3000 rows are visible, then kills
    // the child in the middle of its import.
    QTRY_VERIFY_WITH_TIMEOUT((written = count(db, QStringLiteral("SELECT COUNT(*) FROM stoklar"))) >= 3000,
                             120000);
    p.kill();
    p.waitForFinished();
    // Recounted after the process is gone, since more rows may have been committed between the
    // poll and the kill.
    written = count(db, QStringLiteral("SELECT COUNT(*) FROM stoklar"));
    if (written == kStocks)
        QSKIP("the import ended before it could be killed");
    // Every stock written so far has its codes.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM stoklar s WHERE NOT EXISTS "
                                      "(SELECT 1 FROM stok_kodlari k WHERE k.stokno = s.stokno)")),
             qint64(0));
    QVERIFY(tutarlilikDenetle(db).bulgular.isEmpty());
    // Closed again, because the checks above reopened a connection, before the command runs a
    // second time.
    db.closeThreadConnection();

    const kolvar::testing::CommandRun again = kolvar::testing::runServerCommand(
        {QStringLiteral("import"), QStringLiteral("stocks"), path, QStringLiteral("--db"), t->url()});
    QCOMPARE(again.code, 0);
    // The rerun must see every row the killed run committed as unchanged and add the rest. With
    // 12000 written, for example, it reports 28000 new, 0 changed, 12000 unchanged.
    QVERIFY2(again.out.contains(
                 QStringLiteral("%1 new, 0 changed, %2 unchanged").arg(kStocks - written).arg(written)),
             qPrintable(again.out));
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM stoklar")), qint64(kStocks));
    QCOMPARE(stokAra(db, QStringLiteral("OE%1").arg(7 * kStocks), 5).size(), 1);
}

// The command prints each rejection as "line N, column C: value 'V':
// reason", the first 50 and a count of the rest, writes them all to
// --report, and exits with 1; --skip-bad-rows writes the good rows.
void tst_Import::commandReportsRejections()
{
    KOLVAR_TEST_DATABASE(t, QStringLiteral("sqlite"));
    QTemporaryDir dir;
    // The header uses display names (Stok Kodu, ADI, Liste Fiyatı) instead of the field names,
    // plus an extra column Renk that is reported as ignored.
    QByteArray csv = "Stok Kodu;ADI;Liste Fiyatı;Renk\n";
    // Rows B-1 to B-60 each carry a negative price -i,5, so all 60 are rejected. G-1 is the only
    // good row.
    for (int i = 1; i <= 60; ++i)
        csv += QStringLiteral("B-%1;PARÇA;-%1,5;MAVİ\n").arg(i).toUtf8();
    csv += "G-1;İYİ;10,25;KIRMIZI\n";
    const QString path = writeFile(dir, QStringLiteral("rows.csv"), csv);
    const QString report = dir.filePath(QStringLiteral("report.csv"));
    t->db().closeThreadConnection();

    const kolvar::testing::CommandRun r = kolvar::testing::runServerCommand(
        {QStringLiteral("import"), QStringLiteral("stocks"), path, QStringLiteral("--db"), t->url(),
         QStringLiteral("--report"), report});
    // Any rejection makes the command exit with 1. The rejection text names the column as the
    // file's own header spells it.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.out.contains(QStringLiteral("line 2, column Liste Fiyatı: value '-1,5': negative")),
             qPrintable(r.out));
    // Only 50 rejections are printed; the other 10 are only counted.
    QVERIFY(r.out.contains(QStringLiteral("... and 10 more rejection(s)")));
    QVERIFY(r.out.contains(QStringLiteral("unknown columns ignored: Renk")));
    QVERIFY(r.out.contains(
        QStringLiteral("0 new, 0 changed, 0 unchanged, 0 withdrawn, 60 rejected; nothing written")));
    QFile rep(report);
    QVERIFY(rep.open(QIODevice::ReadOnly));
    // The report file has 61 lines, one more than the 60 rejections.
    QCOMPARE(rep.readAll().count('\n'), 61);
    // Without --skip-bad-rows even G-1 stays out of the table.
    QCOMPARE(count(t->db(), QStringLiteral("SELECT COUNT(*) FROM stoklar")), qint64(0));
    t->db().closeThreadConnection();

    const kolvar::testing::CommandRun skip = kolvar::testing::runServerCommand(
        {QStringLiteral("import"), QStringLiteral("stocks"), path, QStringLiteral("--db"), t->url(),
         QStringLiteral("--skip-bad-rows")});
    // --skip-bad-rows still exits with 1 because rows were rejected, but G-1 is written.
    QCOMPARE(skip.code, 1);
    QVERIFY2(skip.out.contains(QStringLiteral("1 new, 0 changed, 0 unchanged, 0 withdrawn, 60 rejected")),
             qPrintable(skip.out));
    QCOMPARE(count(t->db(), QStringLiteral("SELECT COUNT(*) FROM stoklar")), qint64(1));
}

QTEST_GUILESS_MAIN(tst_Import)
#include "tst_import.moc"
