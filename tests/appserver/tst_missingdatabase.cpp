/*
 * Runs the server binary as a child process against three kinds of empty target: a SQLite path
 * with no file, a zero-byte SQLite file and an empty PostgreSQL schema. For each state, every
 * command in the list must exit with code 2, print the refusal message and leave the target as it
 * found it. initMakesIt checks the other side on a database that has no schema yet: check is
 * refused, init succeeds, and check then passes.
 */
#include "support/serverprocess.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kolvar;

// A mistyped or missing database URL must not look like an empty database:
// only init makes a schema; every other command refuses the URL with exit
// code 2 and leaves nothing behind there.
class tst_MissingDatabase : public QObject
{
    Q_OBJECT

    static QStringList commands()
    {
        // Fourteen commands; "@" stands for the test's temporary directory, so a backup would land
        // where the test can look for it.
        return {
            QStringLiteral("check"),
            QStringLiteral("backup @/out.bak"),
            QStringLiteral("seed-demo --stocks 5"),
            QStringLiteral("outbox"),
            QStringLiteral("requests"),
            QStringLiteral("audit"),
            QStringLiteral("setting smtp_host"),
            QStringLiteral("set-version 8"),
            QStringLiteral("register-machine --machine-id PC1 --user BAYI"),
            QStringLiteral("add-user --user YENI --password Gizli.123 --type 0 --account 1"),
            QStringLiteral("notices"),
            QStringLiteral("api-key list"),
            QStringLiteral("export orders --format json"),
            QStringLiteral("serve --port 0 --web-port 0"),
        };
    }

    // The command's exit code and output against `url`.
    static int run(const QString &command, const QString &url, const QString &dir, QString *output)
    {
        // Splitting on single spaces means no argument in the list may contain a space.
        QStringList args = command.split(u' ');
        for (QString &a : args)
            a.replace(u'@', dir);
        args << QStringLiteral("--db") << url;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(dir);
        // KOLVAR_DB is removed and KOLVAR_CONFIG set empty in the inherited environment, so the
        // --db argument is the child's only named database.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("KOLVAR_DB"));
        env.insert(QStringLiteral("KOLVAR_CONFIG"), QString());
        p.setProcessEnvironment(env);
        p.start(testing::ServerProcess::binary(), args);
        // After 60 seconds the child is killed, and -1 is returned so the comparison with 2 fails,
        // with "did not end" shown as the output.
        if (!p.waitForFinished(60'000)) {
            p.kill();
            p.waitForFinished();
            *output = QStringLiteral("did not end");
            return -1;
        }
        *output = QString::fromUtf8(p.readAll());
        // A crash gives -1 rather than a meaningless exit code.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    void refused_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("command");
        // 3 states × 14 commands give 42 rows.
        for (const char *state : {"missing SQLite file", "empty SQLite file", "empty PostgreSQL schema"})
            for (const QString &command : commands())
                QTest::addRow("%s: %s", state, qPrintable(command)) << QString::fromLatin1(state) << command;
    }
    void refused()
    {
        QFETCH(QString, state);
        QFETCH(QString, command);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("kolvar.db"));
        std::unique_ptr<testing::TestDatabase> pg;
        QString url = QStringLiteral("sqlite:") + file;
        if (state == u"empty SQLite file") {
            // Opening for writing creates the zero-byte file, which is closed when the QFile goes
            // out of scope at the brace.
            QFile empty(file);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        } else if (state == u"empty PostgreSQL schema") {
            QString why;
            pg = testing::TestDatabase::create(QStringLiteral("postgresql"), &why, false);
            if (!pg) {
                if (testing::postgresRequired())
                    QFAIL(qPrintable(why));
                QSKIP(qPrintable(why));
            }
            url = pg->url();
        }

        QString output;
        QCOMPARE(run(command, url, dir.path(), &output), 2);
        QVERIFY2(output.contains(QStringLiteral("no Kolvar database at")), qPrintable(output));

        // Nothing made there, nor a backup that looks like one.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.bak"))));
        // Each state has its own proof that nothing was written: no tables in the schema, no file
        // at the path, or the file still 0 bytes long.
        if (pg) {
            server::Query q(pg->db(), QStringLiteral("SELECT COUNT(*) FROM information_schema.tables "
                                                     "WHERE table_schema = current_schema()"));
            QCOMPARE(q.scalar().toLongLong(), qint64(0));
        } else if (state == u"missing SQLite file") {
            QVERIFY(!QFile::exists(file));
        } else {
            QCOMPARE(QFileInfo(file).size(), qint64(0));
        }
    }

    // init makes the schema the other commands then take.
    void initMakesIt_data() { testing::addBackendRows(); }
    void initMakesIt()
    {
        QFETCH(QString, backend);
        QString why;
        auto t = testing::TestDatabase::create(backend, &why, false);
        if (!t) {
            // SQLite must always be available; only PostgreSQL may be skipped.
            if (backend == u"sqlite" || testing::postgresRequired())
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
        QTemporaryDir dir;
        QString output;
        // The database from create() must at first be refused, so the later success of check can
        // only come from init.
        QCOMPARE(run(QStringLiteral("check"), t->url(), dir.path(), &output), 2);
        QCOMPARE(run(QStringLiteral("init"), t->url(), dir.path(), &output), 0);
        QVERIFY2(output.contains(QStringLiteral("schema version")), qPrintable(output));
        QVERIFY2(run(QStringLiteral("check"), t->url(), dir.path(), &output) == 0, qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(tst_MissingDatabase)
#include "tst_missingdatabase.moc"
