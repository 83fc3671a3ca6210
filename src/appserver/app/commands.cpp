/*
 * Implements the storage sub-commands of kolvar-server and the helpers they share. Each handler
 * checks its own options before any database is touched, then runs its body through withDatabase.
 * That helper opens the database named by --db, KOLVAR_DB or a default sqlite URL, migrates it,
 * and turns StorageError or MethodError into a stderr line and exit code 1. installStorageCommands
 * attaches these bodies to the CommandLine by name and lets the other command files attach theirs.
 * prepareStorageForServing opens one database for the server process, makes it the Database
 * instance and hooks worker start and stop so each worker thread opens and closes its own
 * connection.
 */
#include "commands.h"

#include "admincommands.h"
#include "apikeycommands.h"
#include "commandline.h"
#include "exportcommands.h"
#include "importcommands.h"
#include "noticecommands.h"
#include "servecommand.h"

#include <demo/demodata.h>
#include <methods/authmethods.h>
#include <methods/authpassword.h>
#include <methods/methodregistry.h>
#include <methods/session.h>
#include <storage/audit.h>
#include <storage/backup.h>
#include <storage/batchinsert.h>
#include <storage/database.h>
#include <storage/integrity.h>
#include <storage/outbox.h>
#include <storage/requests.h>
#include <storage/schema.h>
#include <storage/settings.h>
#include <storage/users.h>

#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTextStream>

#include <optional>

namespace kolvar::server {

namespace {

// A function-local static, so every command writes through one stdout stream; text is buffered
// until Qt::endl or an explicit flush.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Writes "kolvar-server <command>: <message>" to stderr and returns 1, so a handler can end with
// return fail(...) as its exit code; the temporary stream is flushed when it is destroyed at the
// end of the statement.
int fail(const QString &command, const QString &message)
{
    QTextStream(stderr) << "kolvar-server " << command << ": " << message << '\n';
    return 1;
}

// A given option wins even when its value is empty; otherwise the positional at that index is
// used, or an empty string when there are fewer positionals, e.g. "register-machine ABC --user x"
// yields "ABC".
QString optionOrPositional(const QCommandLineParser &parser, const QString &option, int position)
{
    if (parser.isSet(option))
        return parser.value(option);
    return parser.positionalArguments().value(position);
}

// --account: 0 when not given, nullopt when not an account number.
std::optional<qint64> accountOption(const QCommandLineParser &parser)
{
    if (!parser.isSet(QStringLiteral("account")))
        return qint64(0);
    bool ok = false;
    // A non-numeric value fails toLongLong, and zero or negative numbers are rejected too, so
    // "--account 0" gives nullopt rather than the 0 that means not given.
    const qint64 carino = parser.value(QStringLiteral("account")).toLongLong(&ok);
    if (!ok || carino <= 0)
        return std::nullopt;
    return carino;
}

// Runs a command body that works on the database; storage failures become a
// message and exit code 1.
int withDatabase(const QString &command, const QCommandLineParser &parser,
                 const std::function<int(const Database &)> &body, CreateSchema create = CreateSchema::No)
{
    QString error;
    bool missing = false;
    // create defaults to CreateSchema::No, so a command never builds a schema unless it passes Yes
    // as init does.
    std::unique_ptr<Database> db = openCommandDatabase(commandDatabaseUrl(parser), &error, create, &missing);
    if (!db) {
        fail(command, error);
        // A database that does not exist gets its own exit code so scripts can tell it apart from
        // a bad URL or a storage error, which give 1.
        return missing ? kExitNoDatabase : 1;
    }
    // Only StorageError and MethodError thrown by the body are turned into a message; any other
    // exception leaves this function.
    try {
        return body(*db);
    } catch (const StorageError &e) {
        return fail(command, e.message());
    } catch (const MethodError &e) {
        return fail(command, e.message());
    }
}

// Formats epoch seconds in local time as "yyyy-MM-dd HH:mm:ss"; zero or a negative value means no
// time and gives an empty string, as for a mail with no recorded attempt.
QString when(qint64 secs)
{
    return secs > 0 ? QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    : QString();
}

// Deliberately never destroyed: method bodies on other threads may use it
// until the process ends, and static destruction order is not ours to pick.
Database *g_servingDatabase = nullptr;

} // namespace

// These wrappers let the other command files share the same output stream, failure format and
// database handling.
QTextStream &commandOutput()
{
    return out();
}

int commandFailure(const QString &command, const QString &message)
{
    return fail(command, message);
}

int withCommandDatabase(const QString &command, const QCommandLineParser &parser,
                        const std::function<int(const Database &)> &body)
{
    // Always opens without creating a schema; a missing database ends with kExitNoDatabase.
    return withDatabase(command, parser, body);
}

// Precedence is --db, then a non-empty KOLVAR_DB, then "sqlite:kolvar.db".
QString commandDatabaseUrl(const QCommandLineParser &parser)
{
    if (parser.isSet(QStringLiteral("db")))
        return parser.value(QStringLiteral("db"));
    const QString env = qEnvironmentVariable("KOLVAR_DB");
    return env.isEmpty() ? QStringLiteral("sqlite:kolvar.db") : env;
}

// Returns null with the reason in error when the URL does not parse, when no Kolvar database
// exists and creation was not asked for, or when the check or migration throws StorageError; error
// and missing may be null. On success the schema has been migrated.
std::unique_ptr<Database> openCommandDatabase(const QString &url, QString *error, CreateSchema create,
                                              bool *missing)
{
    const std::optional<DatabaseUrl> parsed = DatabaseUrl::parse(url, error);
    if (!parsed)
        return nullptr;
    auto db = std::make_unique<Database>(*parsed);
    try {
        // Only CreateSchema::No checks first; with Yes, migrate runs directly on the target, which
        // is what init relies on.
        if (create == CreateSchema::No && !kolvarDatabaseExists(*parsed)) {
            if (error)
                *error = QStringLiteral("no Kolvar database at %1 (kolvar-server init --db URL creates one)")
                             .arg(parsed->display());
            if (missing)
                *missing = true;
            return nullptr;
        }
        // Migration runs on every open, so any command brings an older schema up to this program's
        // version before its body runs.
        db->migrate();
    } catch (const StorageError &e) {
        if (error)
            *error = e.message();
        return nullptr;
    }
    return db;
}

int runInit(const QCommandLineParser &parser)
{
    // The only handler that passes CreateSchema::Yes; it reports the resulting schema version.
    return withDatabase(
        QStringLiteral("init"), parser,
        [](const Database &db) {
            out() << "schema version " << db.schemaVersion() << " on " << db.url().display() << Qt::endl;
            return 0;
        },
        CreateSchema::Yes);
}

int runSeedDemo(const QCommandLineParser &parser)
{
    demo::DemoOptions options;
    // Without --stocks the defaults of DemoOptions apply; otherwise the value must be a whole
    // number from 1 to 10,000,000.
    if (parser.isSet(QStringLiteral("stocks"))) {
        bool ok = false;
        options.stocks = parser.value(QStringLiteral("stocks")).toInt(&ok);
        if (!ok || options.stocks < 1 || options.stocks > 10'000'000)
            return fail(QStringLiteral("seed-demo"),
                        QStringLiteral("--stocks needs a number from 1 to 10000000"));
    }
    return withDatabase(QStringLiteral("seed-demo"), parser, [&](const Database &db) {
        QElapsedTimer timer;
        timer.start();
        const demo::DemoSummary s = demo::seedDemo(db, options);
        out() << "demo data: " << s.stocks << " stocks (" << s.pictures << " with pictures), " << s.accounts
              << " customer accounts, " << s.users << " users, " << s.orders << " orders in "
              << timer.elapsed() / 1000.0 << " s\n"
              << "users (password " << demo::demoPassword() << "): BAYI (type 0), BAYI3 (3), BAYI4 (4), "
              << "TEMSILCI (1), TEMSILCI2 (2); computers DEMO-<user>\n";
        // The summary ends in '\n' rather than Qt::endl, so the shared stream is flushed here.
        out().flush();
        return 0;
    });
}

int runRegisterMachine(const QCommandLineParser &parser)
{
    // The machine id comes from --machine-id or the first positional and is trimmed; the user name
    // is used exactly as given.
    const QString machine = optionOrPositional(parser, QStringLiteral("machine-id"), 0).trimmed();
    const QString user = parser.value(QStringLiteral("user"));
    if (machine.isEmpty() || user.isEmpty())
        return fail(QStringLiteral("register-machine"),
                    QStringLiteral("needs --machine-id ID and --user NAME"));
    return withDatabase(QStringLiteral("register-machine"), parser, [&](const Database &db) {
        const std::optional<NamedUser> u = userByName(db, user);
        if (!u)
            return fail(QStringLiteral("register-machine"), QStringLiteral("no user named %1").arg(user));
        // --account is only a cross-check here: when given and different from the user's account
        // number, nothing is registered.
        if (parser.isSet(QStringLiteral("account")) &&
            parser.value(QStringLiteral("account")).toLongLong() != u->carino)
            return fail(QStringLiteral("register-machine"),
                        QStringLiteral("user %1 belongs to account %2").arg(user).arg(u->carino));
        // The registration is stamped with the current time in epoch seconds.
        registerMachine(db, machine, u->user, QDateTime::currentSecsSinceEpoch());
        out() << "CARINO=" << u->carino << " MusteriTipi=" << u->musteriTipi << Qt::endl;
        return 0;
    });
}

int runAddUser(const QCommandLineParser &parser)
{
    const QString command = QStringLiteral("add-user");
    const QString name = optionOrPositional(parser, QStringLiteral("user"), 0).trimmed();
    if (name.isEmpty())
        return fail(command, QStringLiteral("needs --user NAME"));
    QString password = parser.value(QStringLiteral("password"));
    // Without --password one line is read from standard input, so a password can be piped in
    // rather than shown in the argument list.
    if (!parser.isSet(QStringLiteral("password")))
        password = QTextStream(stdin).readLine();
    if (password.isEmpty())
        return fail(command,
                    QStringLiteral("needs a password (--password PW or one line on standard input)"));
    // --rep means type 1, but an explicit --type replaces it, so "--rep --type 3" gives type 3.
    int type = parser.isSet(QStringLiteral("rep")) ? 1 : 0;
    if (parser.isSet(QStringLiteral("type"))) {
        bool ok = false;
        type = parser.value(QStringLiteral("type")).toInt(&ok);
        if (!ok || type < 0 || type > 4)
            return fail(command, QStringLiteral("--type needs 0 to 4"));
    }
    // Types 1 and 2 are representatives and may have no account; any other type needs --account,
    // so "--type 3" without it fails while "--rep" alone passes with account 0.
    const bool representative = type == 1 || type == 2;
    const std::optional<qint64> hesap = accountOption(parser);
    if (!hesap)
        return fail(command, QStringLiteral("--account needs an account number"));
    const qint64 carino = *hesap;
    if (!representative && carino == 0)
        return fail(command, QStringLiteral("a dealer user needs --account CARINO"));
    return withDatabase(command, parser, [&](const Database &db) {
        // Only the hash of the password is handed to addUser; its NoAccount and NameTaken outcomes
        // become exit code 1 with a message.
        const AddedUser added = addUser(db, {name, hashPassword(password), type, carino, representative, {}});
        if (added.outcome == AddedUser::NoAccount)
            return fail(command, QStringLiteral("no customer account %1").arg(carino));
        if (added.outcome == AddedUser::NameTaken)
            return fail(command, QStringLiteral("a user named %1 exists already").arg(name));
        out() << "user " << name << " (" << added.user << "), type " << type;
        if (carino > 0)
            out() << ", account " << carino;
        if (representative)
            out() << ", representative number " << added.saticiNo
                  << " (customers are served when cariler.satici_no names it)";
        out() << Qt::endl;
        return 0;
    });
}

int runSetVersion(const QCommandLineParser &parser)
{
    bool ok = false;
    // The first positional must be a whole number of at least 1, so "set-version 0" or
    // "set-version abc" fails before the database is opened.
    const int version = parser.positionalArguments().value(0).toInt(&ok);
    if (!ok || version < 1)
        return fail(QStringLiteral("set-version"),
                    QStringLiteral("needs a version number, e.g. set-version 7"));
    return withDatabase(QStringLiteral("set-version"), parser, [&](const Database &db) {
        // Stored as the setting "version"; any earlier value is replaced.
        ayarYaz(db, QStringLiteral("version"), QString::number(version));
        out() << "announced version " << version << Qt::endl;
        return 0;
    });
}

int runOutbox(const QCommandLineParser &parser)
{
    // --send is refused here; this command only lists the outbox.
    if (parser.isSet(QStringLiteral("send")))
        return fail(QStringLiteral("outbox"), QStringLiteral("waiting mail is sent by the running server"));
    // With --waiting only mails still waiting are listed; otherwise all of them.
    const bool waitingOnly = parser.isSet(QStringLiteral("waiting"));
    return withDatabase(QStringLiteral("outbox"), parser, [waitingOnly](const Database &db) {
        const QList<OutboxMail> mails = outboxMails(db, waitingOnly);
        for (const OutboxMail &m : mails) {
            QString status;
            switch (m.status) {
            // Sent mails show the time of their last attempt; failed and waiting ones show only
            // their state.
            case MailStatus::Sent: status = QStringLiteral("sent ") + when(m.lastAttempt); break;
            case MailStatus::Failed: status = QStringLiteral("failed"); break;
            case MailStatus::Waiting: status = QStringLiteral("waiting"); break;
            }
            out() << '#' << m.no << "  " << when(m.created) << "  to " << m.to << "  [" << status
                  << (m.attempts > 0 ? QStringLiteral(", %1 attempt(s)").arg(m.attempts) : QString())
                  << "]\n  " << m.subject << '\n';
            if (!m.error.isEmpty())
                out() << "  relay: " << m.error << '\n';
            // Each line of the body is indented by four spaces so it stands apart from the header
            // lines.
            for (const QString &line : m.body.split(u'\n'))
                out() << "    " << line << '\n';
        }
        out() << mails.size() << " mail(s)" << Qt::endl;
        return 0;
    });
}

// Shows one setting, or sets it when a value is given.
int runSetting(const QCommandLineParser &parser)
{
    const QStringList args = parser.positionalArguments();
    // A missing or blank name fails; arguments after the second are ignored.
    if (args.isEmpty() || args.first().trimmed().isEmpty())
        return fail(QStringLiteral("setting"),
                    QStringLiteral("needs a setting name, e.g. setting smtp_host"));
    return withDatabase(QStringLiteral("setting"), parser, [&args](const Database &db) {
        // The write happens before the read, so the printed value is what the database now holds.
        if (args.size() > 1)
            writeSetting(db, args.at(0), args.at(1));
        const QString value = readSetting(db, args.at(0));
        // Any name containing "password" prints "(set)" instead of a non-empty value; an empty
        // value is still printed as empty.
        const bool secret = args.at(0).contains(QLatin1String("password"));
        out() << args.at(0) << " = " << (secret && !value.isEmpty() ? QStringLiteral("(set)") : value)
              << Qt::endl;
        return 0;
    });
}

int runBackup(const QCommandLineParser &parser)
{
    // The first positional is the file to write; without it nothing is opened.
    const QString file = parser.positionalArguments().value(0);
    if (file.isEmpty())
        return fail(QStringLiteral("backup"),
                    QStringLiteral("needs the file to write, e.g. backup kolvar.bak"));
    return withDatabase(QStringLiteral("backup"), parser, [&](const Database &db) {
        backupDatabase(db, file);
        out() << "backup of " << db.url().display() << " written to " << file << Qt::endl;
        return 0;
    });
}

int runRestore(const QCommandLineParser &parser)
{
    const QString command = QStringLiteral("restore");
    const QString file = parser.positionalArguments().value(0);
    if (file.isEmpty())
        return fail(command, QStringLiteral("needs the backup file, e.g. restore kolvar.bak"));
    QString error;
    // restoreDatabase takes the parsed URL rather than an open Database, so the target is neither
    // opened nor migrated before the restore.
    const std::optional<DatabaseUrl> url = DatabaseUrl::parse(commandDatabaseUrl(parser), &error);
    if (!url)
        return fail(command, error);
    try {
        restoreDatabase(*url, file);
    } catch (const StorageError &e) {
        return fail(command, e.message());
    }
    // A backup of an older schema is brought up to this program's.
    return withDatabase(command, parser, [&](const Database &db) {
        // The integrity problems are gathered first and listed after the summary; any problem
        // makes the exit code 1 even though the restore itself went through.
        const QStringList problems = integrityProblems(db);
        out() << "restored " << file << " into " << db.url().display() << ": schema version "
              << db.schemaVersion() << ", " << rowCount(db, QStringLiteral("siparisler")) << " orders, "
              << rowCount(db, QStringLiteral("kullanicilar")) << " users" << Qt::endl;
        if (!problems.isEmpty()) {
            for (const QString &p : problems)
                out() << "  " << p << '\n';
            return fail(command, QStringLiteral("the integrity check failed"));
        }
        out() << "integrity check: ok" << Qt::endl;
        return 0;
    });
}

int runAudit(const QCommandLineParser &parser)
{
    const QString command = QStringLiteral("audit");
    const std::optional<qint64> hesap = accountOption(parser);
    if (!hesap)
        return fail(command, QStringLiteral("--account needs an account number"));
    const qint64 carino = *hesap;
    qint64 since = 0;
    if (parser.isSet(QStringLiteral("since"))) {
        // --since takes an ISO day; it becomes the epoch seconds at the start of that day in local
        // time.
        const QDate day = QDate::fromString(parser.value(QStringLiteral("since")), Qt::ISODate);
        if (!day.isValid())
            return fail(command, QStringLiteral("--since needs a day as YYYY-MM-DD"));
        since = day.startOfDay().toSecsSinceEpoch();
    }
    // Without --user an empty, trimmed name is passed; without --account and --since, 0 is passed
    // for each.
    const QString user = parser.value(QStringLiteral("user")).trimmed();
    return withDatabase(command, parser, [&](const Database &db) {
        const QList<DenetimKaydi> kayitlar = denetimKayitlari(db, user, carino, since);
        for (const DenetimKaydi &k : kayitlar)
            out() << when(k.zaman) << "  " << k.kullanici << "  account " << k.carino
                  << (k.carikod.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(k.carikod)) << "  "
                  << k.islem << "  " << k.ayrinti << '\n';
        out() << kayitlar.size() << " change(s)" << Qt::endl;
        return 0;
    });
}

// Exit code 1 when anything is found, so a script can stop on it.
int runCheck(const QCommandLineParser &parser)
{
    return withDatabase(QStringLiteral("check"), parser, [](const Database &db) {
        // Each finding is printed as "check: detail"; when there are none, the number of checks
        // run is reported instead.
        const TutarlilikSonucu sonuc = tutarlilikDenetle(db);
        for (const TutarlilikBulgusu &b : sonuc.bulgular)
            out() << b.denetim << ": " << b.ayrinti << '\n';
        if (sonuc.bulgular.isEmpty())
            out() << "no problems: " << sonuc.denetimSayisi << " checks clean on " << db.url().display()
                  << Qt::endl;
        else
            out() << sonuc.bulgular.size() << " problem(s)" << Qt::endl;
        return sonuc.bulgular.isEmpty() ? 0 : 1;
    });
}

// Each name here pairs with a command declared with its options in CommandLine; setHandler only
// replaces the body.
void installStorageCommands(CommandLine &commands)
{
    commands.setHandler(QStringLiteral("init"), runInit);
    commands.setHandler(QStringLiteral("seed-demo"), runSeedDemo);
    commands.setHandler(QStringLiteral("register-machine"), runRegisterMachine);
    commands.setHandler(QStringLiteral("add-user"), runAddUser);
    commands.setHandler(QStringLiteral("set-version"), runSetVersion);
    commands.setHandler(QStringLiteral("outbox"), runOutbox);
    commands.setHandler(QStringLiteral("setting"), runSetting);
    commands.setHandler(QStringLiteral("backup"), runBackup);
    commands.setHandler(QStringLiteral("restore"), runRestore);
    commands.setHandler(QStringLiteral("audit"), runAudit);
    commands.setHandler(QStringLiteral("check"), runCheck);
    // The remaining command groups attach their handlers after the storage ones.
    installNoticeCommands(commands);
    installImportCommands(commands);
    installApiKeyCommands(commands);
    installExportCommands(commands);
    installAdminCommands(commands);
}

bool prepareStorageForServing(ServeSettings &settings, MethodRegistry &registry, QString *error,
                              const BusinessRegistration &registerBusiness, int *exitCode)
{
    // The same precedence as commandDatabaseUrl, with the serve settings' database URL in place of
    // --db.
    const QString url = settings.databaseUrl.isEmpty() ? (qEnvironmentVariable("KOLVAR_DB").isEmpty()
                                                              ? QStringLiteral("sqlite:kolvar.db")
                                                              : qEnvironmentVariable("KOLVAR_DB"))
                                                       : settings.databaseUrl;
    bool missing = false;
    // The database is opened only once per process; a later call reuses it, and after a failed
    // open the pointer stays null, so a later call tries again.
    if (!g_servingDatabase)
        g_servingDatabase = openCommandDatabase(url, error, CreateSchema::No, &missing).release();
    if (!g_servingDatabase) {
        // Only a missing database sets exitCode; other failures leave it as the caller set it and
        // report through error.
        if (missing && exitCode)
            *exitCode = kExitNoDatabase;
        return false;
    }
    Database *db = g_servingDatabase;
    // Makes this database the process-wide instance.
    Database::setInstance(db);
    // The migrating connection belongs to this thread; workers open theirs.
    db->closeThreadConnection();
    // Each worker thread opens its own connection when it starts.
    settings.front.onWorkerStart = [db] {
        try {
            db->connection();
        } catch (const StorageError &) {
            // Opened again by the first call, which then reports the error.
        }
    };
    // A worker closes the connection of its own thread when it stops.
    settings.front.onWorkerStop = [db] { db->closeThreadConnection(); };
    // Auth methods are registered first, then the optional business methods with the open
    // database, then the session guard; an empty registerBusiness is skipped.
    registerAuthMethods(registry);
    if (registerBusiness)
        registerBusiness(registry, *db);
    installSessionGuard(registry);
    return true;
}

} // namespace kolvar::server
