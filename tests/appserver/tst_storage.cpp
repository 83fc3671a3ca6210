#include "support/testdatabase.h"

#include <storage/aramametni.h>
#include <storage/batchinsert.h>
#include <storage/database.h>
#include <storage/schema.h>

#include <QSqlDatabase>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace kolvar::server;
using kolvar::testing::addBackendRows;

class tst_Storage : public QObject
{
    Q_OBJECT

private slots:
    void parseUrl_data();
    void parseUrl();

    void migrateIsIdempotent_data() { addBackendRows(); }
    void migrateIsIdempotent();
    void transactionRollsBackUnlessCommitted_data() { addBackendRows(); }
    void transactionRollsBackUnlessCommitted();
    void innerFailureSpoilsOuterTransaction_data() { addBackendRows(); }
    void innerFailureSpoilsOuterTransaction();
    void failedStatementThrows_data() { addBackendRows(); }
    void failedStatementThrows();
    void connectionPerThread_data() { addBackendRows(); }
    void connectionPerThread();
    void concurrentWritersAllLand_data() { addBackendRows(); }
    void concurrentWritersAllLand();
    void batchInsertWritesEveryRow_data() { addBackendRows(); }
    void batchInsertWritesEveryRow();
    void searchIndexFindsSubstrings_data() { addBackendRows(); }
    void searchIndexFindsSubstrings();
};

void tst_Storage::parseUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("sqlite");
    QTest::addColumn<QString>("pathOrDb");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("schema");

    QTest::newRow("sqlite relative") << "sqlite:kolvar.db" << true << true << "kolvar.db"
                                     << ""
                                     << "" << 0 << "";
    QTest::newRow("sqlite absolute") << "sqlite:///var/lib/k.db" << true << true << "/var/lib/k.db"
                                     << ""
                                     << "" << 0 << "";
    QTest::newRow("sqlite empty") << "sqlite:" << false << true << ""
                                  << ""
                                  << "" << 0 << "";
    QTest::newRow("pg default port") << "postgresql://kolvar@127.0.0.1/kolvar" << true << false << "kolvar"
                                     << "kolvar"
                                     << "" << 5432 << "";
    QTest::newRow("pg full") << "postgresql://u:p%40ss@db.local:55432/b2b?schema=demo_1" << true << false
                             << "b2b"
                             << "u"
                             << "p@ss" << 55432 << "demo_1";
    QTest::newRow("pg no database") << "postgresql://u@host/" << false << false << ""
                                    << ""
                                    << "" << 0 << "";
    QTest::newRow("pg schema injection")
        << "postgresql://u@h/db?schema=x;DROP%20TABLE%20y" << false << false << ""
        << ""
        << "" << 0 << "";
    QTest::newRow("unknown scheme") << "mysql://u@h/db" << false << false << ""
                                    << ""
                                    << "" << 0 << "";
}

void tst_Storage::parseUrl()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QString error;
    const auto url = DatabaseUrl::parse(text, &error);
    QCOMPARE(url.has_value(), valid);
    if (!valid) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QFETCH(bool, sqlite);
    QFETCH(QString, pathOrDb);
    QCOMPARE(url->kind == DatabaseUrl::Kind::Sqlite, sqlite);
    if (sqlite) {
        QCOMPARE(url->path, pathOrDb);
        return;
    }
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, port);
    QFETCH(QString, schema);
    QCOMPARE(url->database, pathOrDb);
    QCOMPARE(url->user, user);
    QCOMPARE(url->password, password);
    QCOMPARE(url->port, port);
    QCOMPARE(url->schema, schema);
    QVERIFY(!url->display().contains(QLatin1String("p@ss")));
}

void tst_Storage::migrateIsIdempotent()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    Database &db = t->db();
    QCOMPARE(db.schemaVersion(), latestSchemaVersion());
    QVERIFY(!db.migrate());
    Query q(db, QStringLiteral("SELECT COUNT(*) FROM schema_version"));
    q.exec();
    QCOMPARE(q.scalar().toInt(), latestSchemaVersion());
    Query v(db, QStringLiteral("SELECT deger FROM ayarlar WHERE anahtar = 'version'"));
    v.exec();
    QCOMPARE(v.scalar().toString(), QStringLiteral("7"));
}

void tst_Storage::transactionRollsBackUnlessCommitted()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    Database &db = t->db();
    auto count = [&] {
        Query q(db, QStringLiteral("SELECT COUNT(*) FROM ayarlar WHERE anahtar LIKE 'tx%'"));
        q.exec();
        return q.scalar().toInt();
    };
    {
        Transaction tx(db);
        Query(db, QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES ('tx1', 'a')")).exec();
    }
    QCOMPARE(count(), 0);
    try {
        Transaction tx(db);
        Query(db, QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES ('tx2', 'a')")).exec();
        // Duplicate key: the whole transaction must go, not only this row.
        Query(db, QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES ('tx2', 'b')")).exec();
        tx.commit();
        QFAIL("duplicate key was accepted");
    } catch (const StorageError &) {
    }
    QCOMPARE(count(), 0);
    {
        Transaction tx(db);
        Query(db, QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES ('tx3', 'a')")).exec();
        tx.commit();
    }
    QCOMPARE(count(), 1);
}

void tst_Storage::innerFailureSpoilsOuterTransaction()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    Database &db = t->db();
    {
        Transaction outer(db);
        Query(db, QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES ('n1', 'a')")).exec();
        {
            Transaction inner(db);
            Query(db, QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES ('n2', 'a')")).exec();
            // left without commit
        }
        QVERIFY_THROWS_EXCEPTION(StorageError, outer.commit());
    }
    Query q(db, QStringLiteral("SELECT COUNT(*) FROM ayarlar WHERE anahtar IN ('n1', 'n2')"));
    q.exec();
    QCOMPARE(q.scalar().toInt(), 0);
    // The connection is usable again afterwards.
    Transaction again(db);
    Query(db, QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES ('n3', 'a')")).exec();
    again.commit();
}

void tst_Storage::failedStatementThrows()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    QVERIFY_THROWS_EXCEPTION(StorageError,
                             Query(t->db(), QStringLiteral("SELECT nosuchcolumn FROM stoklar")).exec());
    QVERIFY_THROWS_EXCEPTION(StorageError,
                             execSql(t->db(), QStringLiteral("INSERT INTO nosuchtable VALUES (1)")));
    // Foreign keys hold on both engines.
    QVERIFY_THROWS_EXCEPTION(
        StorageError, Query(t->db(), QStringLiteral("INSERT INTO bilgisayarlar (bilgisayarid, kullanici) "
                                                    "VALUES ('x', 999)"))
                          .exec());
}

void tst_Storage::connectionPerThread()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    Database &db = t->db();
    const QString mainName = db.connection().connectionName();
    QString workerName;
    bool workerSaw = false;
    QThread *worker = QThread::create([&] {
        QSqlDatabase c = db.connection();
        workerName = c.connectionName();
        workerSaw = c.isOpen() &&
                    Query(db, QStringLiteral("SELECT 1 FROM ayarlar WHERE anahtar = 'version'"), {}).next();
    });
    worker->start();
    QVERIFY(worker->wait(30000));
    delete worker;
    QVERIFY(workerSaw);
    QVERIFY(!workerName.isEmpty());
    QVERIFY(workerName != mainName);
    // The worker's connection went away with its thread.
    QVERIFY(!QSqlDatabase::connectionNames().contains(workerName));
    QVERIFY(QSqlDatabase::connectionNames().contains(mainName));
}

void tst_Storage::concurrentWritersAllLand()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    Database &db = t->db();
    constexpr int kThreads = 4;
    constexpr int kRows = 40;
    std::atomic<int> failures{0};
    QList<QThread *> threads;
    for (int n = 0; n < kThreads; ++n) {
        threads << QThread::create([&db, &failures, n] {
            for (int i = 0; i < kRows; ++i) {
                try {
                    Transaction tx(db);
                    // Read-then-write, the pattern that deadlocks on lock
                    // upgrade without an immediate write lock.
                    Query q(db, QStringLiteral("SELECT COUNT(*) FROM ayarlar"));
                    q.exec();
                    q.scalar();
                    Query(db, QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES (?, 'x')"),
                          {QStringLiteral("c%1_%2").arg(n).arg(i)});
                    tx.commit();
                } catch (const StorageError &e) {
                    qWarning("%s", qPrintable(e.message()));
                    ++failures;
                }
            }
        });
        threads.last()->start();
    }
    for (QThread *th : threads) {
        QVERIFY(th->wait(120000));
        delete th;
    }
    QCOMPARE(failures.load(), 0);
    Query q(db, QStringLiteral("SELECT COUNT(*) FROM ayarlar WHERE anahtar LIKE 'c%'"));
    q.exec();
    QCOMPARE(q.scalar().toInt(), kThreads * kRows);
}

void tst_Storage::batchInsertWritesEveryRow()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    Database &db = t->db();
    {
        Transaction tx(db);
        BatchInsert ins(db, QStringLiteral("ayarlar"), {QStringLiteral("anahtar"), QStringLiteral("deger")},
                        100);
        for (int i = 0; i < 1234; ++i)
            ins.add({QStringLiteral("b%1").arg(i), QString::number(i)});
        ins.flush();
        QCOMPARE(ins.written(), 1234);
        tx.commit();
    }
    Query q(db, QStringLiteral(
                    "SELECT COUNT(*), SUM(CAST(deger AS INTEGER)) FROM ayarlar WHERE anahtar LIKE 'b%'"));
    q.exec();
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1234);
    QCOMPARE(q.value(1).toLongLong(), 1233LL * 1234 / 2);
}

void tst_Storage::searchIndexFindsSubstrings()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    Database &db = t->db();
    struct Row {
        int no;
        QString code;
        QString name;
    };
    const QList<Row> rows{{1, QStringLiteral("12-345 AB"), QStringLiteral("Ön Fren Balatası")},
                          {2, QStringLiteral("W 712/75"), QStringLiteral("Yağ Filtresi")},
                          {3, QStringLiteral("0 986 494 123"), QStringLiteral("Şanzıman Takozu")}};
    {
        Transaction tx(db);
        for (const Row &r : rows) {
            Query(db, QStringLiteral("INSERT INTO stoklar (stokno, barkod, adi, ara) VALUES (?, ?, ?, ?)"),
                  {r.no, r.code, r.name, StokAramaAnahtari({r.code}, {r.name})});
        }
        tx.commit();
    }
    auto find = [&](const QString &text) {
        Query q(db, QStringLiteral("SELECT stokno FROM stoklar WHERE ") +
                        db.dialect().searchContains(QStringLiteral("?")) +
                        QStringLiteral(" ORDER BY stokno"));
        q.exec({text});
        QList<int> found;
        while (q.next())
            found << q.value(0).toInt();
        return found;
    };
    QCOMPARE(find(KodSikistir(QStringLiteral("2345"))), QList<int>{1});
    QCOMPARE(find(KodSikistir(QStringLiteral("712/7"))), QList<int>{2});
    QCOMPARE(find(KelimeKatla(QStringLiteral("balatası"))), QList<int>{1});
    QCOMPARE(find(KelimeKatla(QStringLiteral("SANZIMAN"))), QList<int>{3});
    QCOMPARE(find(QStringLiteral("XYZ")), QList<int>{});
    // Changing and deleting stocks keeps the index in step.
    Query(db, QStringLiteral("UPDATE stoklar SET ara = 'KAPUT' WHERE stokno = 2")).exec();
    QCOMPARE(find(QStringLiteral("FILTRE")), QList<int>{});
    QCOMPARE(find(QStringLiteral("KAPUT")), QList<int>{2});
    Query(db, QStringLiteral("DELETE FROM stoklar WHERE stokno = 1")).exec();
    QCOMPARE(find(QStringLiteral("BALATA")), QList<int>{});
}

QTEST_GUILESS_MAIN(tst_Storage)
#include "tst_storage.moc"
