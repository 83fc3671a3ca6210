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
    void keptStatementsAreReused_data() { addBackendRows(); }
    void keptStatementsAreReused();
    void nestedUseOfOneTextReadsBoth_data() { addBackendRows(); }
    void nestedUseOfOneTextReadsBoth();
    void keptStatementsSurviveRollbackAndFailure_data() { addBackendRows(); }
    void keptStatementsSurviveRollbackAndFailure();
    void synchronousCommitFromUrl();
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
    QTest::addColumn<QString>("sync");

    QTest::newRow("sqlite relative") << "sqlite:kolvar.db" << true << true << "kolvar.db"
                                     << ""
                                     << "" << 0 << ""
                                     << "";
    QTest::newRow("sqlite absolute") << "sqlite:///var/lib/k.db" << true << true << "/var/lib/k.db"
                                     << ""
                                     << "" << 0 << ""
                                     << "";
    QTest::newRow("sqlite empty") << "sqlite:" << false << true << ""
                                  << ""
                                  << "" << 0 << ""
                                  << "";
    QTest::newRow("pg default port") << "postgresql://kolvar@127.0.0.1/kolvar" << true << false << "kolvar"
                                     << "kolvar"
                                     << "" << 5432 << ""
                                     << "";
    QTest::newRow("pg full") << "postgresql://u:p%40ss@db.local:55432/b2b?schema=demo_1" << true << false
                             << "b2b"
                             << "u"
                             << "p@ss" << 55432 << "demo_1"
                             << "";
    QTest::newRow("pg no database") << "postgresql://u@host/" << false << false << ""
                                    << ""
                                    << "" << 0 << ""
                                    << "";
    QTest::newRow("pg schema injection")
        << "postgresql://u@h/db?schema=x;DROP%20TABLE%20y" << false << false << ""
        << ""
        << "" << 0 << ""
        << "";
    QTest::newRow("pg synchronous_commit")
        << "postgresql://u@h/db?schema=s&synchronous_commit=OFF" << true << false << "db"
        << "u"
        << "" << 5432 << "s"
        << "off";
    QTest::newRow("pg synchronous_commit injection")
        << "postgresql://u@h/db?synchronous_commit=off;DROP%20TABLE%20y" << false << false << ""
        << ""
        << "" << 0 << ""
        << "";
    QTest::newRow("unknown scheme") << "mysql://u@h/db" << false << false << ""
                                    << ""
                                    << "" << 0 << ""
                                    << "";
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
    QFETCH(QString, sync);
    QCOMPARE(url->synchronousCommit, sync);
    if (!sync.isEmpty())
        QVERIFY(url->display().contains(QLatin1String("synchronous_commit=") + sync));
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

void tst_Storage::keptStatementsAreReused()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    Database &db = t->db();
    const QString sql = QStringLiteral("SELECT deger FROM ayarlar WHERE anahtar = ?");
    {
        Query first(db, sql, {QStringLiteral("version")});
        QVERIFY(first.next());
        QCOMPARE(first.value(0).toString(), QStringLiteral("7"));
    }
    {
        // Same text again: the kept statement, without what the first one read.
        Query second(db, sql, {QStringLiteral("nosuchkey")});
        QVERIFY(second.reused());
        QVERIFY(!second.next());
    }
    // A statement left half-read is ended before the next use.
    Query(db, QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES ('k1', 'a'), ('k2', 'b')")).exec();
    const QString all =
        QStringLiteral("SELECT anahtar FROM ayarlar WHERE anahtar LIKE 'k%' ORDER BY anahtar");
    {
        Query half(db, all);
        half.exec();
        QVERIFY(half.next());
    }
    {
        Transaction tx(db); // SQLite: a statement still stepping would block the commit
        Query again(db, all);
        again.exec();
        QStringList got;
        while (again.next())
            got << again.value(0).toString();
        QCOMPARE(got, (QStringList{QStringLiteral("k1"), QStringLiteral("k2")}));
        Query(db, QStringLiteral("UPDATE ayarlar SET deger = 'c' WHERE anahtar = 'k1'")).exec();
        tx.commit();
    }
    // Many distinct texts: the cache stays bounded and keeps working.
    for (int i = 0; i < kStatementCacheSize + 20; ++i)
        QCOMPARE(Query(db, QStringLiteral("SELECT %1").arg(i)).exec().scalar().toInt(), i);
    QVERIFY(keptStatementCount(db) <= kStatementCacheSize);
    // A reopened connection prepares its statements afresh.
    db.closeThreadConnection();
    Query fresh(db, sql, {QStringLiteral("version")});
    QVERIFY(!fresh.reused());
    QVERIFY(fresh.next());
}

void tst_Storage::nestedUseOfOneTextReadsBoth()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    Database &db = t->db();
    {
        Transaction tx(db);
        for (int i = 1; i <= 3; ++i)
            Query(db, QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES (?, ?)"),
                  {QStringLiteral("n%1").arg(i), QString::number(i)});
        tx.commit();
    }
    const QString sql =
        QStringLiteral("SELECT anahtar, deger FROM ayarlar WHERE anahtar LIKE ? ORDER BY anahtar");
    // `outer` is read to its end first (PostgreSQL answers one result at a
    // time per connection) but still holds its statement: the inner uses
    // get statements of their own and neither side sees the other's values.
    Query outer(db, sql, {QStringLiteral("n%")});
    QList<QStringList> rows;
    while (outer.next())
        rows.append({outer.value(0).toString(), outer.value(1).toString()});
    QCOMPARE(rows.size(), 3);
    for (const QStringList &row : std::as_const(rows)) {
        Query inner(db, sql, {row[0]});
        QVERIFY(!inner.reused());
        QVERIFY(inner.next());
        QCOMPARE(inner.value(1).toString(), row[1]);
        QVERIFY(!inner.next());
    }
    outer.exec({QStringLiteral("n3")});
    QVERIFY(outer.next());
    QCOMPARE(outer.value(1).toString(), QStringLiteral("3"));
}

void tst_Storage::keptStatementsSurviveRollbackAndFailure()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    Database &db = t->db();
    const QString insert = QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES (?, ?)");
    auto value = [&](const char *key) {
        return Query(db, QStringLiteral("SELECT deger FROM ayarlar WHERE anahtar = ?"), {QLatin1String(key)})
            .scalar();
    };
    {
        // Prepared inside a transaction that is rolled back.
        Transaction tx(db);
        Query(db, insert, {QStringLiteral("r1"), QStringLiteral("a")});
    }
    QVERIFY(value("r1").isNull());
    {
        Transaction tx(db);
        Query q(db, insert, {QStringLiteral("r1"), QStringLiteral("b")});
        QVERIFY(q.reused());
        tx.commit();
    }
    QCOMPARE(value("r1").toString(), QStringLiteral("b"));
    // A failing execution (duplicate key) aborts its transaction; the text
    // works again afterwards, in the next transaction.
    try {
        Transaction tx(db);
        Query(db, insert, {QStringLiteral("r1"), QStringLiteral("c")});
        tx.commit();
        QFAIL("duplicate key was accepted");
    } catch (const StorageError &) {
    }
    {
        Transaction tx(db);
        Query q(db, insert, {QStringLiteral("r2"), QStringLiteral("d")});
        QVERIFY(!q.reused()); // the failed statement was not kept
        tx.commit();
    }
    QCOMPARE(value("r1").toString(), QStringLiteral("b"));
    QCOMPARE(value("r2").toString(), QStringLiteral("d"));
}

void tst_Storage::synchronousCommitFromUrl()
{
    KOLVAR_TEST_DATABASE(t, QStringLiteral("postgresql"));
    const QString url = t->url();
    const QString sep = url.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?");
    auto setting = [](const QString &text) {
        Database db(*DatabaseUrl::parse(text));
        return Query(db, QStringLiteral("SELECT current_setting('synchronous_commit')"))
            .exec()
            .scalar()
            .toString();
    };
    QCOMPARE(setting(url + sep + QStringLiteral("synchronous_commit=off")), QStringLiteral("off"));
    // Without the parameter the database's own setting (on by default) holds.
    QCOMPARE(setting(url), QStringLiteral("on"));
}

QTEST_GUILESS_MAIN(tst_Storage)
#include "tst_storage.moc"
