/*
 * Backs up and restores the database: SQLite through file copies and VACUUM INTO, PostgreSQL
 * through the external pg_dump and pg_restore tools. Each written file goes first to a ".part"
 * name beside the target and gets its real name only in finish. A restore checks the backup's
 * leading bytes and refuses a target that already holds data. The PostgreSQL tools get their
 * connection from conninfo and, in runPgTool, their password from the environment.
 */
#include "backup.h"

#include "database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>

namespace kolvar::server {

namespace {

QString sqlText(const QString &s)
{
    // Doubles single quotes for an SQL string literal: O'Brien → 'O''Brien'.
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// Connection keywords for libpq's tools; the password travels in the
// environment, never on a command line others can read.
QString conninfo(const DatabaseUrl &url)
{
    const auto quoted = [](QString v) {
        // Backslashes are escaped before quotes, so the backslashes added for quotes are not
        // doubled: O'Brien → 'O\'Brien'.
        v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QLatin1Char('\'') + v + QLatin1Char('\'');
    };
    return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4 connect_timeout=10")
        .arg(quoted(url.host))
        .arg(url.port)
        .arg(quoted(url.user), quoted(url.database));
}

// The newest installed PostgreSQL's tools first (a pg_dump older than the
// server refuses to work), then the PATH.
QString pgTool(const QString &name)
{
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList dirs = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorted as numbers, highest first: 16, 15, 9, where a string sort would put 9 first. Names
    // that are not numbers count as 0 and come last.
    std::sort(dirs.begin(), dirs.end(),
              [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : std::as_const(dirs)) {
        const QString path = versions.filePath(v + QStringLiteral("/bin/") + name);
        if (QFileInfo(path).isExecutable())
            return path;
    }
    const QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        throw StorageError(name + QStringLiteral(" not found: install postgresql-client"));
    return found;
}

void runPgTool(const DatabaseUrl &url, const QString &tool, const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!url.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), url.password);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    const QString program = pgTool(tool);
    p.start(program, arguments);
    if (!p.waitForStarted())
        throw StorageError(QStringLiteral("cannot run %1: %2").arg(program, p.errorString()));
    // Waits with no time limit.
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        // The tool's stderr text becomes the message; when it wrote nothing, the process error
        // text is used.
        throw StorageError(QStringLiteral("%1 failed: %2").arg(tool, err.isEmpty() ? p.errorString() : err));
    }
}

// Written beside the target and renamed at the end, so a failure never
// leaves a file that looks like a complete copy.
QString partName(const QString &file)
{
    return file + QStringLiteral(".part");
}

void finish(const QString &part, const QString &file)
{
    // The target is removed first because QFile::rename does not replace an existing file. If the
    // rename still fails, the part is removed too, so no partial file is left.
    QFile::remove(file);
    if (!QFile::rename(part, file)) {
        QFile::remove(part);
        throw StorageError(QStringLiteral("cannot write %1").arg(file));
    }
}

bool looksLike(const QString &file, const QByteArray &magic)
{
    QFile f(file);
    // True only when the file opens and its first magic.size() bytes equal magic; a shorter file
    // fails.
    return f.open(QIODevice::ReadOnly) && f.read(magic.size()) == magic;
}

// The explicit length keeps the trailing NUL byte in the 16-byte comparison.
const QByteArray kSqliteMagic("SQLite format 3\0", 16);
const QByteArray kPgDumpMagic("PGDMP");

bool hasTables(const Database &db)
{
    Query q(db, QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                               "current_schema()"));
    q.exec();
    return q.scalar(0).toLongLong() > 0;
}

} // namespace

void backupDatabase(const Database &db, const QString &file)
{
    const QString part = partName(file);
    // A part left by an earlier failed run is removed before writing.
    QFile::remove(part);
    const DatabaseUrl &url = db.url();
    if (url.kind == DatabaseUrl::Kind::Sqlite) {
        // VACUUM INTO writes a consistent copy of the open database to the given absolute path.
        execSql(db, QStringLiteral("VACUUM INTO ") + sqlText(QFileInfo(part).absoluteFilePath()));
    } else {
        QStringList args = {QStringLiteral("--format=custom"), QStringLiteral("--no-owner"),
                            QStringLiteral("--no-privileges"), QStringLiteral("--file"), part};
        // When a schema is set, only that schema is dumped.
        if (!url.schema.isEmpty())
            args << QStringLiteral("--schema=") + url.schema;
        args << QStringLiteral("--dbname=") + conninfo(url);
        try {
            runPgTool(url, QStringLiteral("pg_dump"), args);
        } catch (...) {
            QFile::remove(part);
            throw;
        }
    }
    finish(part, file);
}

void restoreDatabase(const DatabaseUrl &target, const QString &file)
{
    if (!QFileInfo(file).isFile())
        throw StorageError(QStringLiteral("no backup file %1").arg(file));
    if (target.kind == DatabaseUrl::Kind::Sqlite) {
        if (!looksLike(file, kSqliteMagic))
            throw StorageError(QStringLiteral("%1 is not a SQLite backup").arg(file));
        const QFileInfo existing(target.path);
        // An existing file of size 0 counts as empty and is replaced.
        if (existing.exists() && existing.size() > 0)
            throw StorageError(
                QStringLiteral("%1 is not empty; restore into a new database").arg(target.path));
        const QString part = partName(target.path);
        QFile::remove(part);
        if (!QFile::copy(file, part))
            throw StorageError(QStringLiteral("cannot write %1").arg(part));
        // Left-overs of an earlier database of that name would be replayed.
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            QFile::remove(target.path + QLatin1String(suffix));
        finish(part, target.path);
        return;
    }
    if (!looksLike(file, kPgDumpMagic))
        throw StorageError(QStringLiteral("%1 is not a PostgreSQL backup").arg(file));
    {
        const Database db(target);
        if (hasTables(db))
            throw StorageError(
                QStringLiteral("%1 already holds tables; restore into a new database").arg(target.display()));
        // A backup of one schema leaves out the extensions its indexes use.
        execSql(db, QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm SCHEMA public"));
        // The checking connection is closed before pg_restore starts.
        db.closeThreadConnection();
    }
    // With --single-transaction and --exit-on-error, a restore that fails part way leaves the
    // target as it was.
    runPgTool(target, QStringLiteral("pg_restore"),
              {QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
               QStringLiteral("--exit-on-error"), QStringLiteral("--single-transaction"),
               QStringLiteral("--dbname=") + conninfo(target), file});
}

} // namespace kolvar::server
