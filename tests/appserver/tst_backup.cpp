/*
 * Tests the backup and restore commands of the server binary on each backend. OrderWriter keeps a
 * thread inserting orders, each a header and one line in a single transaction, and records the
 * number of every order whose commit returned. The backup command runs while it writes, and the
 * copy is restored into a fresh database made by newDatabaseUrl and then checked row by row. A
 * second test feeds restore either a real backup aimed at a database that already holds data, or a
 * file of plain text, and expects exit code 1 with a given message.
 */
#include "support/serverprocess.h"
#include "support/testdatabase.h"

#include <demo/demodata.h>
#include <methods/authpassword.h>
#include <storage/backup.h>
#include <storage/database.h>
#include <storage/integrity.h>

#include <QAtomicInteger>
#include <QMutex>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace kolvar::server;
using kolvar::testing::addBackendRows;
using kolvar::testing::CommandRun;
using kolvar::testing::runServerCommand;

namespace {

// Writes orders (a header and its line in one transaction) until stopped,
// keeping the number of every order whose commit returned.
class OrderWriter
{
public:
    // Reads the lowest cari and stok numbers on the calling thread before the writer starts, so
    // the thread body only uses values that are already set; m_thread stays empty until this body
    // assigns it.
    explicit OrderWriter(const Database &db) : m_db(db)
    {
        Query q(db, QStringLiteral("SELECT MIN(carino) FROM cariler"));
        m_carino = q.exec().scalar().toLongLong();
        Query s(db, QStringLiteral("SELECT MIN(stokno) FROM stoklar"));
        m_stokno = s.exec().scalar().toLongLong();
        m_thread = std::thread([this] { run(); });
    }
    // Stops and joins on destruction, so the thread never outlives the object it reads from.
    ~OrderWriter() { stop(); }

    // The flag is only checked between orders, so join waits for the order in progress to commit
    // or fail.
    void stop()
    {
        m_stop.storeRelaxed(1);
        if (m_thread.joinable())
            m_thread.join();
    }
    // Returns a copy, so callers can compare sets taken at different moments.
    QSet<qint64> acknowledged() const
    {
        QMutexLocker lock(&m_lock);
        return m_acknowledged;
    }
    QString error() const
    {
        QMutexLocker lock(&m_lock);
        return m_error;
    }

private:
    // Runs on the writer thread until the stop flag is set or a storage error is thrown.
    void run()
    {
        try {
            while (!m_stop.loadRelaxed()) {
                // The header and its line share this transaction, so an order is never
                // acknowledged without both.
                Transaction tx(m_db);
                const qint64 idno = Query(m_db,
                                          QStringLiteral("INSERT INTO siparisler (carino, tarih, aciklama) "
                                                         "VALUES (?, ?, 'yedek sınaması') RETURNING idno"),
                                          {m_carino, todayText()})
                                        .scalar()
                                        .toLongLong();
                Query(m_db,
                      QStringLiteral("INSERT INTO siparis_satirlari (idno, carino, stokno, miktar) "
                                     "VALUES (?, ?, ?, 1)"),
                      {idno, m_carino, m_stokno});
                tx.commit();
                // Recorded only after commit returned, so every number in the set is committed
                // data that a backup starting later must hold.
                QMutexLocker lock(&m_lock);
                m_acknowledged.insert(idno);
            }
        } catch (const StorageError &e) {
            QMutexLocker lock(&m_lock);
            m_error = e.message();
        }
        // Reached on both paths, so the connection this thread used is closed before the thread
        // ends.
        m_db.closeThreadConnection();
    }

    const Database &m_db;
    qint64 m_carino = 0;
    qint64 m_stokno = 0;
    // Relaxed access is enough because the flag carries no data, and join orders everything else.
    QAtomicInteger<int> m_stop{0};
    // Guards both m_acknowledged and m_error; it is mutable so the const getters can lock it.
    mutable QMutex m_lock;
    QSet<qint64> m_acknowledged;
    QString m_error;
    std::thread m_thread;
};

// A new, empty database of the same kind as `source`; `drop` removes it.
QString newDatabaseUrl(const QTemporaryDir &dir, const Database &source, std::function<void()> *drop)
{
    // For SQLite a file path in the temporary folder is enough and drop is left empty; for
    // PostgreSQL a database is created on the source server and drop is set to remove it.
    const DatabaseUrl &u = source.url();
    if (u.kind == DatabaseUrl::Kind::Sqlite)
        return QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("restored.db"));
    // The process id and a number below 1000000 keep parallel runs apart; for example, pid 4242
    // and draw 17 give kolvar_restore_4242_17.
    const QString name = QStringLiteral("kolvar_restore_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->bounded(1000000));
    execSql(source, QStringLiteral("CREATE DATABASE %1").arg(name));
    *drop = [&source, name] { execSql(source, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name)); };
    // The password is left out when it is empty, giving user@host rather than user:@host.
    const QString credentials = u.password.isEmpty() ? u.user : u.user + QLatin1Char(':') + u.password;
    // The new database keeps the source's host, port and schema; only its name changes.
    return QStringLiteral("postgresql://%1@%2:%3/%4?schema=%5")
        .arg(credentials, u.host)
        .arg(u.port)
        .arg(name, u.schema);
}

} // namespace

class tst_Backup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setFastPasswordHashing(true); }
    void backupWhileOrdersAreWritten_data() { addBackendRows(); }
    void backupWhileOrdersAreWritten();
    void restoreRefuses_data();
    void restoreRefuses();
};

// The copy holds every order acknowledged before the backup started, each
// with its line (a consistent snapshot, not a file copied while it changed),
// and comes back into a new database that passes the integrity check.
void tst_Backup::backupWhileOrdersAreWritten()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    demo::seedDemo(t->db(), {60, 7, 5});
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("kolvar.bak"));

    OrderWriter writer(t->db());
    // Waits up to 30 seconds until at least 20 orders are committed or the writer has failed, so
    // the copy has data that it could miss.
    QTRY_VERIFY_WITH_TIMEOUT(writer.acknowledged().size() >= 20 || !writer.error().isEmpty(), 30'000);
    // Snapshot taken before the backup starts; every one of these orders must be in the copy.
    const QSet<qint64> before = writer.acknowledged();
    // runServerCommand returns only after the command has ended, so the writer keeps committing
    // through the whole backup.
    const CommandRun backup =
        runServerCommand({QStringLiteral("backup"), QStringLiteral("--db"), t->url(), file});
    // Counts the orders committed while the backup ran; it must be above zero for the run to show
    // a backup taken under concurrent writes.
    const qsizetype whileBackingUp = writer.acknowledged().size() - before.size();
    // Stopped before error() is read, so a failure in the last order is also seen.
    writer.stop();
    QVERIFY2(writer.error().isEmpty(), qPrintable(writer.error()));
    QVERIFY2(backup.code == 0, qPrintable(backup.out));
    QVERIFY2(whileBackingUp > 0, "no order was written while the backup ran");
    // No .part file may be left beside the finished backup.
    QVERIFY(!QFile::exists(file + QStringLiteral(".part")));

    std::function<void()> drop;
    const QString target = newDatabaseUrl(dir, t->db(), &drop);
    // Runs drop on every exit from the test, including a failed check; for SQLite drop is empty
    // and nothing runs.
    const auto cleanup = qScopeGuard([&] {
        if (drop)
            drop();
    });
    const CommandRun restore =
        runServerCommand({QStringLiteral("restore"), QStringLiteral("--db"), target, file});
    QVERIFY2(restore.code == 0, qPrintable(restore.out));
    // The restore command reports its own integrity check, and the test then repeats that check on
    // a direct connection.
    QVERIFY2(restore.out.contains(QStringLiteral("integrity check: ok")), qPrintable(restore.out));

    {
        Database restored(*DatabaseUrl::parse(target));
        QCOMPARE(integrityProblems(restored), QStringList());
        QSet<qint64> present;
        // Only orders written by OrderWriter carry this description.
        Query q(restored, QStringLiteral("SELECT idno FROM siparisler WHERE aciklama = 'yedek sınaması'"));
        q.exec();
        while (q.next())
            present.insert(q.value(0).toLongLong());
        // Orders committed during the backup may or may not be present; only those in before are
        // required.
        for (qint64 idno : before)
            QVERIFY2(present.contains(idno), qPrintable(QStringLiteral("order %1 is missing").arg(idno)));
        // A header without a line would reveal a torn transaction in the copy.
        Query lineless(restored, QStringLiteral("SELECT COUNT(*) FROM siparisler o WHERE NOT EXISTS "
                                                "(SELECT 1 FROM siparis_satirlari l WHERE l.idno = o.idno)"));
        QCOMPARE(lineless.exec().scalar().toLongLong(), qint64(0));
        Query users(restored, QStringLiteral("SELECT COUNT(*) FROM kullanicilar"));
        // Users from the seeded demo must have come back as well.
        QVERIFY(users.exec().scalar().toLongLong() > 0);
        // Closes this thread's connection before restored goes out of scope.
        restored.closeThreadConnection();
    }
}

void tst_Backup::restoreRefuses_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("garbage"); // else: into the database the backup came from
    QTest::addColumn<QString>("message");
    // Each backend is tried twice: with a real backup aimed at the non-empty database it came
    // from, and with a plain text file.
    QTest::newRow("sqlite, not empty") << "sqlite" << false << "restore into a new database";
    QTest::newRow("sqlite, not a backup") << "sqlite" << true << "is not a SQLite backup";
    QTest::newRow("postgresql, not empty") << "postgresql" << false << "restore into a new database";
    QTest::newRow("postgresql, not a backup") << "postgresql" << true << "is not a PostgreSQL backup";
}

// Restoring never overwrites data, and a file that is no backup of this kind
// is refused before anything is written.
void tst_Backup::restoreRefuses()
{
    QFETCH(QString, backend);
    QFETCH(bool, garbage);
    QFETCH(QString, message);
    KOLVAR_TEST_DATABASE(t, backend);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("kolvar.bak"));
    if (garbage) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a backup at all\n");
    } else {
        const CommandRun backup =
            runServerCommand({QStringLiteral("backup"), QStringLiteral("--db"), t->url(), file});
        QVERIFY2(backup.code == 0, qPrintable(backup.out));
    }
    // On SQLite, a text file is restored into a fresh path, so its refusal must come from the file
    // itself. On PostgreSQL it goes into the source database, and the expected message shows that
    // the file is judged first.
    const QString target = garbage && backend == QLatin1String("sqlite")
                               ? QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("new.db"))
                               : t->url();
    const CommandRun restore =
        runServerCommand({QStringLiteral("restore"), QStringLiteral("--db"), target, file});
    // Every row must end with exit code 1.
    QCOMPARE(restore.code, 1);
    QVERIFY2(restore.out.contains(message), qPrintable(restore.out));
    // The source database must still report a schema version after the refusal.
    QVERIFY(t->db().schemaVersion() > 0);
}

QTEST_MAIN(tst_Backup)
#include "tst_backup.moc"
