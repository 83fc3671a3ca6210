/*
 * Plants one fault in a freshly seeded demo database and checks that the integrity check reports
 * it, both in process and through the server's `check` command. `arizalar()` holds the fault
 * table: each entry pairs a data-row name, the check name expected among the findings, and a
 * callable that damages the rows. `plantedFaultIsFound_data` makes one row per backend for the
 * clean demo and one per fault. The test seeds the database, applies the fault if there is one,
 * runs `tutarlilikDenetle`, closes this process's connection, then runs the command and compares
 * its exit code and output.
 */
#include "support/serverprocess.h"
#include "support/testdatabase.h"

#include <demo/demodata.h>
#include <methods/authpassword.h>
#include <storage/database.h>
#include <storage/integrity.h>

#include <QTest>

#include <functional>

using namespace kolvar::server;
using kolvar::testing::addBackendRows;

namespace {

// One planted fault: what to break, on a seeded demo database.
using Bozma = std::function<void(const Database &)>;

void sqlCalistir(const Database &db, const QString &sql)
{
    // Only `exec()` is called, so nothing is read back. Each fault is judged only by what the
    // later check reports.
    Query(db, sql).exec();
}

// Runs `write` with the foreign keys not enforced, as a faulty writer or a
// damaged file would leave the rows.
void anahtarlarKapaliyken(const Database &db, const std::function<void()> &write)
{
    if (db.dialect().isSqlite()) {
        execSql(db, QStringLiteral("PRAGMA foreign_keys = OFF"));
        write();
        execSql(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    } else {
        execSql(db, QStringLiteral("SET session_replication_role = replica"));
        write();
        execSql(db, QStringLiteral("SET session_replication_role = DEFAULT"));
    }
}

// Takes the unique constraint off siparisler.idem_anahtar. SQLite cannot
// drop a column constraint, so the table is built again without it.
void sipariAnahtariTekilDegil(const Database &db)
{
    if (db.dialect().isPostgres()) {
        execSql(db, QStringLiteral("ALTER TABLE siparisler DROP CONSTRAINT siparisler_idem_anahtar_key"));
        return;
    }
    // On SQLite the table is rebuilt from its stored DDL. The text is copied with only the
    // `UNIQUE` word and the table name changed, so the column order stays the same and `INSERT ...
    // SELECT *` lines up.
    Query q(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'siparisler'"));
    QString ddl = q.exec().scalar().toString();
    // If the expected column text is missing, QVERIFY returns from this helper only. The caller
    // must check `QTest::currentTestFailed()` afterwards, which `plantedFaultIsFound` does.
    QVERIFY(ddl.contains(QLatin1String("idem_anahtar TEXT UNIQUE")));
    ddl.replace(QLatin1String("idem_anahtar TEXT UNIQUE"), QLatin1String("idem_anahtar TEXT"));
    ddl.replace(QLatin1String("CREATE TABLE siparisler"), QLatin1String("CREATE TABLE siparisler_yeni"));
    // Keys are off during the swap so that dropping the table referenced by `siparis_satirlari`
    // neither fails nor touches the referencing rows. The new table then takes the old name.
    anahtarlarKapaliyken(db, [&] {
        execSql(db, ddl);
        execSql(db, QStringLiteral("INSERT INTO siparisler_yeni SELECT * FROM siparisler"));
        execSql(db, QStringLiteral("DROP TABLE siparisler"));
        execSql(db, QStringLiteral("ALTER TABLE siparisler_yeni RENAME TO siparisler"));
    });
}

// Subquery picking the lowest order-line number, so a fault always lands on one known line. If the
// table is empty, MIN gives NULL, `sirano = NULL` matches no row and nothing is planted.
const QString kIlkSatir = QStringLiteral("(SELECT MIN(sirano) FROM siparis_satirlari)");

// One entry of the fault table. `ad` labels the data row. `denetim` must appear among the
// in-process finding names and as `denetim: ` in the command output. Several entries can share one
// check, as both amount faults do.
struct Ariza {
    const char *ad;
    const char *denetim; // the check that must report it
    Bozma boz;
};

const QList<Ariza> &arizalar()
{
    static const QList<Ariza> list{
        {"order key twice", "order key twice",
         [](const Database &db) {
             sipariAnahtariTekilDegil(db);
             // The two lowest order numbers get the same key. That is possible only after the
             // unique constraint was dropped on the line above.
             sqlCalistir(db, QStringLiteral("UPDATE siparisler SET idem_anahtar = 'AYNI' WHERE idno IN "
                                            "(SELECT idno FROM siparisler ORDER BY idno LIMIT 2)"));
         }},
        {"order line without order", "order line without order",
         [](const Database &db) {
             // The line is pointed at order 999999 with keys off, since an enforced foreign key
             // would refuse it. The check is then expected to find the line with no order.
             anahtarlarKapaliyken(db, [&] {
                 sqlCalistir(db,
                             QStringLiteral("UPDATE siparis_satirlari SET idno = 999999 WHERE sirano = ") +
                                 kIlkSatir);
             });
         }},
        {"order without lines", "order without lines",
         [](const Database &db) {
             // Removes every line of the lowest-numbered order while keeping the order row itself.
             sqlCalistir(db, QStringLiteral("DELETE FROM siparis_satirlari WHERE idno = "
                                            "(SELECT MIN(idno) FROM siparisler)"));
         }},
        {"order line of another account", "order line of another account",
         [](const Database &db) {
             // Moves the first line to the lowest account number that differs from its own, so the
             // line and its order name different accounts. With only one account, the subquery
             // gives NULL instead.
             sqlCalistir(db,
                         QStringLiteral("UPDATE siparis_satirlari SET carino = (SELECT MIN(c.carino) FROM "
                                        "cariler c WHERE c.carino <> siparis_satirlari.carino) "
                                        "WHERE sirano = ") +
                             kIlkSatir);
         }},
        {"basket line also ordered", "basket line also ordered",
         [](const Database &db) {
             // Links the first order line to a basket row that still exists, so one basket line
             // counts as both in the basket and ordered.
             sqlCalistir(db, QStringLiteral("UPDATE siparis_satirlari SET sepet_sirano = "
                                            "(SELECT MIN(sirano) FROM sepet) WHERE sirano = ") +
                                 kIlkSatir);
         }},
        {"negative order quantity", "order line amounts",
         [](const Database &db) {
             sqlCalistir(db, QStringLiteral("UPDATE siparis_satirlari SET miktar = -1 WHERE sirano = ") +
                                 kIlkSatir);
         }},
        {"discount over 100", "order line amounts",
         [](const Database &db) {
             sqlCalistir(db,
                         QStringLiteral("UPDATE siparis_satirlari SET indirimorani3 = 101 WHERE sirano = ") +
                             kIlkSatir);
         }},
        {"empty basket line", "basket line amounts",
         [](const Database &db) {
             sqlCalistir(db,
                         QStringLiteral(
                             "UPDATE sepet SET miktar = 0 WHERE sirano = (SELECT MIN(sirano) FROM sepet)"));
         }},
        {"unknown order state", "order state",
         [](const Database &db) {
             sqlCalistir(
                 db, QStringLiteral(
                         "UPDATE siparisler SET durum = 9 WHERE idno = (SELECT MIN(idno) FROM siparisler)"));
         }},
        {"acknowledged order missing", "acknowledged order missing",
         [](const Database &db) {
             // Adds a stored key record for `SiparisKaydet` whose recorded result must not match
             // an existing order for the check to report it.
             sqlCalistir(db, QStringLiteral("INSERT INTO islem_anahtarlari (anahtar, olusturma, sonuc) "
                                            "VALUES ('SiparisKaydet:istemci:ab12', 0, '999999')"));
         }},
        // SQLite: a basket line naming a stock that is gone; PostgreSQL: an
        // index a failed concurrent build left invalid.
        {"engine", "engine",
         [](const Database &db) {
             // This entry plants a different fault per backend. Both are expected under the single
             // check name `engine`.
             if (db.dialect().isSqlite())
                 anahtarlarKapaliyken(db, [&] {
                     sqlCalistir(db, QStringLiteral("UPDATE sepet SET stokno = 999999 WHERE sirano = "
                                                    "(SELECT MIN(sirano) FROM sepet)"));
                 });
             else
                 sqlCalistir(db, QStringLiteral("UPDATE pg_index SET indisvalid = false "
                                                "WHERE indexrelid = 'siparisler_cari'::regclass"));
         }},
    };
    // The function-local static is built on first use and shared by the data function and every
    // test row. Indices into it are stable across both.
    return list;
}

kolvar::testing::CommandRun check(const QString &url)
{
    // Runs the server binary as `check --db <url>`. The second argument of `runServerCommand` is
    // given as 120'000.
    return kolvar::testing::runServerCommand({QStringLiteral("check"), QStringLiteral("--db"), url}, 120'000);
}

} // namespace

class tst_Integrity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setFastPasswordHashing(true); }
    void plantedFaultIsFound_data();
    void plantedFaultIsFound();
};

void tst_Integrity::plantedFaultIsFound_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("ariza"); // -1: none planted
    // Each backend gets one clean row plus one row per fault. With the eleven faults above that is
    // 12 rows per backend, 24 in all.
    for (const char *backend : {"sqlite", "postgresql"}) {
        QTest::addRow("%s: clean demo", backend) << QString::fromLatin1(backend) << -1;
        for (int i = 0; i < arizalar().size(); ++i)
            QTest::addRow("%s: %s", backend, arizalar().at(i).ad) << QString::fromLatin1(backend) << i;
    }
}

// The demo database passes; each planted fault is reported by its own check,
// and the command prints it and exits with 1.
void tst_Integrity::plantedFaultIsFound()
{
    QFETCH(QString, backend);
    QFETCH(int, ariza);
    // Each row gets its own database, so a fault planted in one row cannot leak into another.
    KOLVAR_TEST_DATABASE(t, backend);
    const Database &db = t->db();
    demo::DemoOptions options;
    options.stocks = 60;
    options.maxPictures = 0;
    demo::seedDemo(db, options);

    if (ariza < 0) {
        const TutarlilikSonucu sonuc = tutarlilikDenetle(db);
        // Requiring at least 10 checks keeps an empty findings list from passing merely because no
        // check ran.
        QVERIFY(sonuc.denetimSayisi >= 10);
        for (const TutarlilikBulgusu &b : sonuc.bulgular)
            qWarning() << b.denetim << b.ayrinti;
        QCOMPARE(sonuc.bulgular.size(), 0);
        // The command must agree with the in-process result: exit code 0 and the text `no
        // problems`.
        const kolvar::testing::CommandRun r = check(t->url());
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QLatin1String("no problems")), qPrintable(r.out));
        return;
    }
    const Ariza &a = arizalar().at(ariza);
    a.boz(db);
    // Stops here when the fault helper failed its own QVERIFY. Otherwise the check would run on an
    // undamaged database.
    if (QTest::currentTestFailed())
        return;
    QStringList bulunan;
    // All finding names are collected, because one fault may trip other checks as well. Only the
    // expected one is required.
    for (const TutarlilikBulgusu &b : tutarlilikDenetle(db).bulgular)
        bulunan << b.denetim;
    QVERIFY2(bulunan.contains(QString::fromLatin1(a.denetim)), qPrintable(bulunan.join(u',')));

    // Connections of this process hold no lock the command would wait for.
    db.closeThreadConnection();
    const kolvar::testing::CommandRun r = check(t->url());
    QCOMPARE(r.code, 1);
    QVERIFY2(r.out.contains(QString::fromLatin1(a.denetim) + QStringLiteral(": ")), qPrintable(r.out));
    // The count printed by the command must equal the number of in-process findings. For example,
    // two findings must print `2 problem(s)`.
    QVERIFY2(r.out.contains(QStringLiteral("%1 problem(s)").arg(bulunan.size())), qPrintable(r.out));
}

QTEST_GUILESS_MAIN(tst_Integrity)
#include "tst_integrity.moc"
