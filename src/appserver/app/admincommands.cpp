/*
 * Administrator subcommands for the command line: users, machines, sessions, lockouts and account
 * requests, each reached through installAdminCommands under its own command name. Every run*
 * handler first reads its action and name from the positional arguments and checks options, so a
 * bad call fails before a database is opened; only then does withCommandDatabase hand it a
 * Database. Each change opens a Transaction, re-reads what it changes, writes its audit row
 * through denetimKaydetAdla with commandActor as the actor, and commits last, so every earlier
 * return leaves the work uncommitted. Results go through answer, as indented JSON under --json or
 * as text lines otherwise.
 */
#include "admincommands.h"

#include "commandline.h"
#include "commands.h"

#include <mail/mailtext.h>
#include <methods/authpassword.h>
#include <storage/audit.h>
#include <storage/database.h>
#include <storage/outbox.h>
#include <storage/requests.h>
#include <storage/signinattempts.h>
#include <storage/users.h>

#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>
#include <optional>

#include <pwd.h>
#include <termios.h>
#include <unistd.h>

namespace kolvar::server {

namespace {

// Seconds since the epoch: the clock handed to storage for listings and the time stamp of
// registrations and queued mail.
qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Zero or a negative value counts as unset and gives an empty string, so a never-set time prints
// as nothing rather than as the epoch.
QString when(qint64 secs)
{
    return secs > 0 ? QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    : QString();
}

// Unset times become JSON null instead of an empty string, so scripts can test for absence.
QJsonValue jsonWhen(qint64 secs)
{
    return secs > 0 ? QJsonValue(when(secs)) : QJsonValue();
}

bool wantsJson(const QCommandLineParser &parser)
{
    return parser.isSet(QStringLiteral("json"));
}

// The answer of a command: JSON for scripts, else the text.
int answer(const QCommandLineParser &parser, const QJsonValue &json, const QString &text)
{
    // A JSON value that is neither an array nor an object becomes an empty object through
    // toObject(). Always returns 0, the value every handler returns on success.
    QTextStream &out = commandOutput();
    if (wantsJson(parser)) {
        const QJsonDocument doc =
            json.isArray() ? QJsonDocument(json.toArray()) : QJsonDocument(json.toObject());
        out << doc.toJson(QJsonDocument::Indented) << Qt::flush;
    } else {
        out << text << Qt::endl;
    }
    return 0;
}

// Turns the terminal's echo off while it lives.
class NoEcho
{
public:
    // tcgetattr fails when stdin is not a terminal, and then nothing is changed and the destructor
    // restores nothing. TCSAFLUSH also drops input typed before the prompt.
    NoEcho()
    {
        m_on = ::tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (!m_on)
            return;
        termios quiet = m_saved;
        // Only echo is cleared; canonical line mode stays, so fgets still gets one whole line
        // ended by Enter.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~NoEcho()
    {
        if (m_on)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    // A copy would restore the saved settings a second time, after the original had already done
    // so.
    NoEcho(const NoEcho &) = delete;
    NoEcho &operator=(const NoEcho &) = delete;

private:
    // The settings in force before echo was turned off, put back by the destructor.
    termios m_saved{};
    // True only when the settings were read, so a failed tcgetattr never leads to writing an
    // unread termios back.
    bool m_on = false;
};

// Drops every trailing \n and \r, so "secret\r\n" becomes "secret"; line ends inside the text and
// spaces stay.
QString withoutLineEnd(QString line)
{
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

// The prompt goes to stderr, so stdout carries only the command's answer, which matters under
// --json.
QString askHidden(const char *prompt)
{
    QTextStream(stderr) << prompt << Qt::flush;
    char buffer[1024];
    QString line;
    {
        // Echo is off only for the read itself; leaving the block restores it before anything else
        // is printed.
        NoEcho quiet;
        if (std::fgets(buffer, sizeof buffer, stdin))
            line = withoutLineEnd(QString::fromLocal8Bit(buffer));
    }
    // The Enter the user typed was not echoed, so this newline keeps the next output off the
    // prompt line.
    QTextStream(stderr) << '\n';
    return line;
}

// A new password from --password-file or asked twice at the terminal; never
// from the command line, where every user of the host could read it.
std::optional<QString> newPassword(const QCommandLineParser &parser, QString *error)
{
    // A password file wins over the terminal; only its first line is used, with the line end
    // removed but spaces kept.
    const QString file = parser.value(QStringLiteral("password-file"));
    if (!file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(file, f.errorString());
            return std::nullopt;
        }
        const QString password = withoutLineEnd(QString::fromUtf8(f.readLine()));
        // An empty first line is refused rather than setting an empty password.
        if (password.isEmpty()) {
            *error = QStringLiteral("%1 holds no password on its first line").arg(file);
            return std::nullopt;
        }
        return password;
    }
    // Without a terminal, for example with stdin piped, there is nowhere to ask, so the file
    // option is required.
    if (!::isatty(STDIN_FILENO)) {
        *error = QStringLiteral("needs --password-file FILE, or a terminal to ask the password at");
        return std::nullopt;
    }
    const QString first = askHidden("New password: ");
    if (first.isEmpty()) {
        *error = QStringLiteral("no password given");
        return std::nullopt;
    }
    // The second entry must match the first exactly; a typo in either gives an error and nothing
    // is set.
    if (askHidden("Again: ") != first) {
        *error = QStringLiteral("the two passwords differ");
        return std::nullopt;
    }
    return first;
}

// Gives "never" for an unset time, else the formatted time, followed by " from " and the address
// when one was recorded.
QString lastSignIn(const MachineInfo &m)
{
    if (m.lastSignIn <= 0)
        return QStringLiteral("never");
    return when(m.lastSignIn) +
           (m.lastAddress.isEmpty() ? QString() : QStringLiteral(" from ") + m.lastAddress);
}

// ---- users

const QString kUsers = QStringLiteral("users");

// Accepts a trimmed integer from 0 to 4, so " 3 " gives 3. *kind is written even on failure: "7"
// leaves 7 and returns false.
bool validKind(const QString &text, int *kind)
{
    bool ok = false;
    *kind = text.trimmed().toInt(&ok);
    return ok && *kind >= 0 && *kind <= 4;
}

// Only 1 and 2 have their own names; 0, 3, 4 and any other number print as dealer.
QString kindName(int kind)
{
    switch (kind) {
    case 1: return QStringLiteral("representative");
    case 2: return QStringLiteral("sales manager");
    default: return QStringLiteral("dealer");
    }
}

// An account or representative number of 0 is written as null, not as 0.
QJsonObject userJson(const UserInfo &u)
{
    return {{QStringLiteral("name"), u.name},
            {QStringLiteral("kind"), u.musteriTipi},
            {QStringLiteral("account"), u.carino > 0 ? QJsonValue(u.carino) : QJsonValue()},
            {QStringLiteral("account_code"), u.carikod},
            {QStringLiteral("account_name"), u.cariAdi},
            {QStringLiteral("representative_number"), u.saticiNo > 0 ? QJsonValue(u.saticiNo) : QJsonValue()},
            {QStringLiteral("active"), u.active},
            {QStringLiteral("account_active"), u.accountActive},
            {QStringLiteral("mail"), u.mail},
            {QStringLiteral("machines"), u.machines},
            {QStringLiteral("sessions"), u.sessions}};
}

// One line per user: name, type with its name, account when there is one, flags for disabled user
// or withdrawn account, then the counts of computers and sessions.
QString userLine(const UserInfo &u)
{
    QString line =
        QStringLiteral("%1  type %2 (%3)").arg(u.name).arg(u.musteriTipi).arg(kindName(u.musteriTipi));
    if (u.carino > 0)
        line += QStringLiteral("  account %1 %2").arg(u.carino).arg(u.carikod);
    if (!u.active)
        line += QStringLiteral("  [disabled]");
    if (!u.accountActive)
        line += QStringLiteral("  [account withdrawn]");
    return line + QStringLiteral("  %1 computer(s), %2 session(s)").arg(u.machines).arg(u.sessions);
}

// --kind is checked before the database is opened, so a bad value fails at once; without --kind
// the filter's kind is left as the filter sets it.
int usersList(const QCommandLineParser &parser)
{
    UserFilter filter;
    if (parser.isSet(QStringLiteral("kind")) &&
        !validKind(parser.value(QStringLiteral("kind")), &filter.musteriTipi))
        return commandFailure(kUsers, QStringLiteral("--kind needs 0 to 4"));
    filter.inactiveOnly = parser.isSet(QStringLiteral("inactive"));
    return withCommandDatabase(kUsers, parser, [&](const Database &db) {
        // An account is given by its code and resolved to its number; a result of 0 means no such
        // account and is refused, not passed on as a filter.
        if (parser.isSet(QStringLiteral("account"))) {
            filter.carino = accountByCode(db, parser.value(QStringLiteral("account")).trimmed());
            if (filter.carino == 0)
                return commandFailure(
                    kUsers,
                    QStringLiteral("no customer account %1").arg(parser.value(QStringLiteral("account"))));
        }
        const QList<UserInfo> users = listUsers(db, filter, now());
        QJsonArray rows;
        QStringList lines;
        for (const UserInfo &u : users) {
            rows.append(userJson(u));
            lines << userLine(u);
        }
        // The total line is added to the text only; the JSON answer is the bare array of users.
        lines << QStringLiteral("%1 user(s)").arg(users.size());
        return answer(parser, rows, lines.join(u'\n'));
    });
}

// Computers are looked up by the user's name and open sessions by the user number, both from the
// record just read.
int usersShow(const QCommandLineParser &parser, const QString &name)
{
    return withCommandDatabase(kUsers, parser, [&](const Database &db) {
        const std::optional<UserInfo> u = userInfo(db, name, now());
        if (!u)
            return commandFailure(kUsers, QStringLiteral("no user named %1").arg(name));
        const QList<MachineInfo> machines = listMachines(db, u->name);
        const QList<SessionInfo> sessions = listSessions(db, u->user, now());
        QJsonObject json = userJson(*u);
        QJsonArray machineRows;
        QStringList lines{userLine(*u)};
        if (!u->cariAdi.isEmpty())
            lines << QStringLiteral("  account name: %1").arg(u->cariAdi);
        if (u->saticiNo > 0)
            lines << QStringLiteral("  representative number: %1").arg(u->saticiNo);
        lines << QStringLiteral("  mail: %1").arg(u->mail);
        for (const MachineInfo &m : machines) {
            machineRows.append(QJsonObject{{QStringLiteral("id"), m.machineId},
                                           {QStringLiteral("registered"), jsonWhen(m.registered)},
                                           {QStringLiteral("last_sign_in"), jsonWhen(m.lastSignIn)},
                                           {QStringLiteral("last_address"), m.lastAddress}});
            lines << QStringLiteral("  computer %1, registered %2, last sign-in %3")
                         .arg(m.machineId, when(m.registered), lastSignIn(m));
        }
        QJsonArray sessionRows;
        for (const SessionInfo &s : sessions) {
            sessionRows.append(QJsonObject{{QStringLiteral("machine"), s.machineId},
                                           {QStringLiteral("created"), jsonWhen(s.created)},
                                           {QStringLiteral("expires"), jsonWhen(s.expires)}});
            lines << QStringLiteral("  session from %1 since %2, idle limit %3")
                         .arg(s.machineId, when(s.created), when(s.expires));
        }
        // The JSON answer is the user's own object with two added arrays, so it has the same keys
        // as a row of the list.
        json.insert(QStringLiteral("computers"), machineRows);
        json.insert(QStringLiteral("open_sessions"), sessionRows);
        return answer(parser, json, lines.join(u'\n'));
    });
}

// One change of one user, with its audit row, in one transaction.
int usersChange(const QCommandLineParser &parser, const QString &action, const QString &name)
{
    int kind = 0;
    if (action == u"set-kind" && !validKind(parser.positionalArguments().value(2), &kind))
        return commandFailure(kUsers,
                              QStringLiteral("set-kind needs a kind from 0 to 4: 0, 3, 4 dealer; 1, 2 "
                                             "representative"));
    QString passwordHash;
    if (action == u"set-password") {
        QString error;
        const std::optional<QString> password = newPassword(parser, &error);
        if (!password)
            return commandFailure(kUsers, error);
        passwordHash = hashPassword(*password);
    }
    return withCommandDatabase(kUsers, parser, [&](const Database &db) {
        // The transaction opens before the user is read, so the state checked below and the change
        // made from it belong to the same transaction.
        Transaction tx(db);
        const std::optional<UserInfo> u = userInfo(db, name, now());
        if (!u)
            return commandFailure(kUsers, QStringLiteral("no user named %1").arg(name));
        QString operation;
        QString detail = u->name;
        QString text;
        if (action == u"disable" || action == u"enable") {
            const bool enable = action == u"enable";
            // Asking for the state the user already has changes nothing: the answer says changed
            // false, and no audit row is written or committed.
            if (u->active == enable)
                return answer(
                    parser,
                    QJsonObject{{QStringLiteral("name"), u->name}, {QStringLiteral("changed"), false}},
                    QStringLiteral("user %1 is %2 already").arg(u->name, enable ? "enabled" : "disabled"));
            setUserActive(db, u->user, enable);
            operation = enable ? QStringLiteral("KULLANICI AKTIF") : QStringLiteral("KULLANICI PASIF");
            // The session count in the text is the one read before the change.
            text =
                enable
                    ? QStringLiteral("user %1 enabled").arg(u->name)
                    : QStringLiteral("user %1 disabled; %2 session(s) ended").arg(u->name).arg(u->sessions);
        } else if (action == u"set-password") {
            setUserPassword(db, u->user, passwordHash);
            operation = QStringLiteral("KULLANICI SIFRE");
            text = QStringLiteral("password of %1 set; %2 session(s) ended").arg(u->name).arg(u->sessions);
        } else {
            // Kinds 0, 3 and 4 are dealers and need a customer account; 1 and 2 do not, so a user
            // without an account may become type 1 or 2 only.
            const bool dealer = kind == 0 || kind == 3 || kind == 4;
            if (dealer && u->carino == 0)
                return commandFailure(
                    kUsers,
                    QStringLiteral("user %1 has no customer account; a dealer kind needs one").arg(u->name));
            setUserKind(db, u->user, kind);
            operation = QStringLiteral("KULLANICI TIP");
            // The audit detail records old and new type, for example "BAYI: 0 -> 1".
            detail = QStringLiteral("%1: %2 -> %3").arg(u->name).arg(u->musteriTipi).arg(kind);
            text = QStringLiteral("user %1 is type %2 (%3) now").arg(u->name).arg(kind).arg(kindName(kind));
        }
        // The audit row carries the user's account number and is written in the same transaction
        // as the change, before the commit.
        denetimKaydetAdla(db, commandActor(), u->carino, operation, detail);
        tx.commit();
        return answer(
            parser, QJsonObject{{QStringLiteral("name"), u->name}, {QStringLiteral("changed"), true}}, text);
    });
}

int runUsers(const QCommandLineParser &parser)
{
    // The action is the first positional argument and the user name the second, trimmed; no action
    // at all means list.
    const QString action = parser.positionalArguments().value(0);
    const QString name = parser.positionalArguments().value(1).trimmed();
    if (action.isEmpty() || action == u"list")
        return usersList(parser);
    static const QStringList named{QStringLiteral("show"), QStringLiteral("disable"),
                                   QStringLiteral("enable"), QStringLiteral("set-password"),
                                   QStringLiteral("set-kind")};
    // Unknown actions are refused before a name is asked for, so the error lists every valid
    // action.
    if (!named.contains(action))
        return commandFailure(kUsers, QStringLiteral("needs list, show, disable, enable, set-password or "
                                                     "set-kind, e.g. users show BAYI"));
    if (name.isEmpty())
        return commandFailure(kUsers, QStringLiteral("%1 needs a user name").arg(action));
    if (action == u"show")
        return usersShow(parser, name);
    return usersChange(parser, action, name);
}

// ---- machines

const QString kMachines = QStringLiteral("machines");

// "list", or no action, lists computers, optionally of one user given by --user; "unregister ID"
// removes one registration.
int runMachines(const QCommandLineParser &parser)
{
    const QString action = parser.positionalArguments().value(0);
    const QString id = parser.positionalArguments().value(1).trimmed();
    if (action.isEmpty() || action == u"list") {
        const QString user = parser.value(QStringLiteral("user")).trimmed();
        return withCommandDatabase(kMachines, parser, [&](const Database &db) {
            // An unknown --user name is refused instead of giving an empty list that would look
            // like a user with no computers.
            if (!user.isEmpty() && !userByName(db, user))
                return commandFailure(kMachines, QStringLiteral("no user named %1").arg(user));
            const QList<MachineInfo> machines = listMachines(db, user);
            QJsonArray rows;
            QStringList lines;
            for (const MachineInfo &m : machines) {
                rows.append(QJsonObject{
                    {QStringLiteral("id"), m.machineId},
                    {QStringLiteral("user"), m.userName},
                    {QStringLiteral("account"), m.carino > 0 ? QJsonValue(m.carino) : QJsonValue()},
                    {QStringLiteral("registered"), jsonWhen(m.registered)},
                    {QStringLiteral("last_sign_in"), jsonWhen(m.lastSignIn)},
                    {QStringLiteral("last_address"), m.lastAddress}});
                lines << QStringLiteral("%1  %2  registered %3  last sign-in %4")
                             .arg(m.machineId, m.userName,
                                  m.registered > 0 ? when(m.registered) : QStringLiteral("(unknown)"),
                                  lastSignIn(m));
            }
            lines << QStringLiteral("%1 computer(s)").arg(machines.size());
            return answer(parser, rows, lines.join(u'\n'));
        });
    }
    if (action != u"unregister")
        return commandFailure(kMachines,
                              QStringLiteral("needs list or unregister, e.g. machines unregister ID"));
    if (id.isEmpty())
        return commandFailure(kMachines, QStringLiteral("unregister needs the computer identifier"));
    return withCommandDatabase(kMachines, parser, [&](const Database &db) {
        Transaction tx(db);
        // The owner is read before unregistering, so the audit row and the answer can still name
        // the user and account after the registration is gone.
        const std::optional<MachineUser> owner = machineUser(db, id);
        // No owner and a failed unregister give the same message.
        if (!owner || !unregisterMachine(db, id))
            return commandFailure(kMachines, QStringLiteral("no computer %1 is registered").arg(id));
        denetimKaydetAdla(db, commandActor(), owner->carino, QStringLiteral("BILGISAYAR SIL"),
                          QStringLiteral("%1 (%2)").arg(id, owner->name));
        tx.commit();
        return answer(parser, QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("user"), owner->name}},
                      QStringLiteral("computer %1 of %2 unregistered").arg(id, owner->name));
    });
}

// ---- sessions

const QString kSessions = QStringLiteral("sessions");

// "list" shows open sessions, optionally of one user; "end" ends them for one user or for all.
int runSessions(const QCommandLineParser &parser)
{
    const QString action = parser.positionalArguments().value(0);
    const QString user = parser.value(QStringLiteral("user")).trimmed();
    const bool all = parser.isSet(QStringLiteral("all"));
    const bool list = action.isEmpty() || action == u"list";
    if (!list && action != u"end")
        return commandFailure(kSessions, QStringLiteral("needs list or end, e.g. sessions end --user BAYI"));
    // end needs exactly one of --user and --all: with --user BAYI alone, isEmpty() is false and
    // !all is true, so it passes; with both or neither, the two sides are equal and it fails.
    if (!list && user.isEmpty() == !all)
        return commandFailure(kSessions, QStringLiteral("end needs either --user NAME or --all"));
    return withCommandDatabase(kSessions, parser, [&](const Database &db) {
        std::optional<NamedUser> named;
        if (!user.isEmpty()) {
            named = userByName(db, user);
            if (!named)
                return commandFailure(kSessions, QStringLiteral("no user named %1").arg(user));
        }
        // 0 when no user is named: the number used both by an unfiltered list and by end --all.
        const qint64 userNo = named ? named->user : 0;
        if (list) {
            const QList<SessionInfo> sessions = listSessions(db, userNo, now());
            QJsonArray rows;
            QStringList lines;
            for (const SessionInfo &s : sessions) {
                rows.append(QJsonObject{{QStringLiteral("user"), s.userName},
                                        {QStringLiteral("machine"), s.machineId},
                                        {QStringLiteral("created"), jsonWhen(s.created)},
                                        {QStringLiteral("expires"), jsonWhen(s.expires)}});
                lines << QStringLiteral("%1  from %2  since %3  idle limit %4")
                             .arg(s.userName, s.machineId, when(s.created), when(s.expires));
            }
            lines << QStringLiteral("%1 session(s)").arg(sessions.size());
            return answer(parser, rows, lines.join(u'\n'));
        }
        Transaction tx(db);
        const int ended = endSessions(db, userNo);
        // Ending everyone's sessions is audited under account 0 with the detail "all: N
        // session(s)".
        denetimKaydetAdla(
            db, commandActor(), named ? named->carino : 0, QStringLiteral("OTURUM KAPAT"),
            QStringLiteral("%1: %2 session(s)").arg(named ? user : QStringLiteral("all")).arg(ended));
        tx.commit();
        return answer(parser, QJsonObject{{QStringLiteral("ended"), ended}},
                      QStringLiteral("%1 session(s) ended").arg(ended));
    });
}

// ---- lockouts

const QString kLockouts = QStringLiteral("lockouts");

// An address as sign-ins count it: IPv4-mapped IPv6 as plain IPv4.
QString addressKey(const QString &text)
{
    const QHostAddress address(text);
    if (address.isNull())
        return text;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4).toString() : address.toString();
}

// "list" shows every address or computer with counted failures; "clear" forgets the count of one
// of them.
int runLockouts(const QCommandLineParser &parser)
{
    const QString action = parser.positionalArguments().value(0);
    if (action.isEmpty() || action == u"list") {
        return withCommandDatabase(kLockouts, parser, [&](const Database &db) {
            const QList<CountedScope> scopes = countedScopes(db);
            const qint64 t = now();
            QJsonArray rows;
            QStringList lines;
            for (const CountedScope &c : scopes) {
                // A lock counts only while its end lies after now; an expired one shows as "not
                // locked" and as null in JSON.
                const bool locked = c.attempts.lockedUntil > t;
                // Scope "a" is an address; every other scope is shown as a machine.
                const QString kind = c.scope == u"a" ? QStringLiteral("address") : QStringLiteral("machine");
                rows.append(QJsonObject{{QStringLiteral("kind"), kind},
                                        {QStringLiteral("key"), c.key},
                                        {QStringLiteral("failures"), c.attempts.failures},
                                        {QStringLiteral("since"), jsonWhen(c.attempts.windowStart)},
                                        {QStringLiteral("locked_until"),
                                         locked ? jsonWhen(c.attempts.lockedUntil) : QJsonValue()}});
                lines << QStringLiteral("%1 %2  %3 failure(s) since %4  %5")
                             .arg(kind, c.key)
                             .arg(c.attempts.failures)
                             .arg(when(c.attempts.windowStart),
                                  locked ? QStringLiteral("locked until ") + when(c.attempts.lockedUntil)
                                         : QStringLiteral("not locked"));
            }
            lines << QStringLiteral("%1 address(es) and computer(s) with failures").arg(scopes.size());
            return answer(parser, rows, lines.join(u'\n'));
        });
    }
    if (action != u"clear")
        return commandFailure(kLockouts,
                              QStringLiteral("needs list or clear, e.g. lockouts clear --address A"));
    const bool byAddress = parser.isSet(QStringLiteral("address"));
    // Exactly one of --address and --machine must be set; both or neither is refused.
    if (byAddress == parser.isSet(QStringLiteral("machine")))
        return commandFailure(kLockouts, QStringLiteral("clear needs either --address A or --machine ID"));
    const QString scope = byAddress ? QStringLiteral("a") : QStringLiteral("m");
    const QString given =
        parser.value(byAddress ? QStringLiteral("address") : QStringLiteral("machine")).trimmed();
    const QString key = byAddress ? addressKey(given) : given;
    return withCommandDatabase(kLockouts, parser, [&](const Database &db) {
        Transaction tx(db);
        // An empty key and a key with nothing counted both give the same failure, and no audit row
        // is written.
        if (key.isEmpty() || !clearAttempts(db, scope, key))
            return commandFailure(kLockouts, QStringLiteral("no failed sign-ins counted for %1 %2")
                                                 .arg(byAddress ? "address" : "computer", given));
        denetimKaydetAdla(db, commandActor(), 0, QStringLiteral("GIRIS KILIDI KALDIR"),
                          QStringLiteral("%1 %2").arg(byAddress ? "address" : "computer", key));
        tx.commit();
        return answer(parser, QJsonObject{{QStringLiteral("cleared"), key}},
                      QStringLiteral("failed sign-ins of %1 %2 forgotten")
                          .arg(byAddress ? "address" : "computer", key));
    });
}

// ---- requests

const QString kRequests = QStringLiteral("requests");

// The four address parts are joined by spaces and simplified, so empty parts leave no double
// spaces. The stored password hash is never output, only whether one is present.
QJsonObject requestJson(const StoredRequest &r)
{
    return {{QStringLiteral("number"), r.sirano},
            {QStringLiteral("created"), jsonWhen(r.created)},
            {QStringLiteral("title"), r.title},
            {QStringLiteral("subject"), r.subject},
            {QStringLiteral("machine"), r.machineId},
            {QStringLiteral("account"), r.carino > 0 ? QJsonValue(r.carino) : QJsonValue()},
            {QStringLiteral("user_name"), r.userName},
            {QStringLiteral("firm"), r.firm},
            {QStringLiteral("contact"), r.contact},
            {QStringLiteral("phone"), r.phone},
            {QStringLiteral("mail"), r.mail},
            {QStringLiteral("address"),
             QStringList{r.address1, r.address2, r.district, r.city}.join(u' ').simplified()},
            {QStringLiteral("tax_office"), r.taxOffice},
            {QStringLiteral("tax_number"), r.taxNumber},
            {QStringLiteral("cargo"), r.cargoDepot},
            {QStringLiteral("carries_password"), !r.passwordHash.isEmpty()},
            {QStringLiteral("handled"), r.handled}};
}

int requestsList(const QCommandLineParser &parser)
{
    // --all takes effect only when --open is not also set.
    const bool all = parser.isSet(QStringLiteral("all")) && !parser.isSet(QStringLiteral("open"));
    return withCommandDatabase(kRequests, parser, [&](const Database &db) {
        const QList<StoredRequest> requests = accountRequests(db, all);
        QJsonArray rows;
        QStringList lines;
        for (const StoredRequest &r : requests) {
            rows.append(requestJson(r));
            // Each request prints as four lines: number, time, title and subject; computer,
            // account and user name; contact details; then address, tax office and number, and
            // cargo depot.
            lines << QStringLiteral("#%1  %2  %3%4%5")
                         .arg(r.sirano)
                         .arg(when(r.created), r.title,
                              r.subject.isEmpty() ? QString() : QStringLiteral(" / ") + r.subject,
                              r.handled ? QStringLiteral("  [handled]") : QString())
                  << QStringLiteral("  computer %1, account %2, user name %3")
                         .arg(r.machineId)
                         .arg(r.carino)
                         .arg(r.userName)
                  << QStringLiteral("  %1, %2, %3, %4").arg(r.firm, r.contact, r.phone, r.mail)
                  << QStringLiteral("  %1 %2 %3 %4, VD %5 %6, kargo %7")
                         .arg(r.address1, r.address2, r.district, r.city, r.taxOffice, r.taxNumber,
                              r.cargoDepot);
        }
        lines << QStringLiteral("%1 request(s)").arg(requests.size());
        return answer(parser, rows, lines.join(u'\n'));
    });
}

// The request number is the second positional argument; it must parse and be above zero, so "0",
// "-3" and "12a" are refused.
std::optional<qint64> requestNumber(const QCommandLineParser &parser)
{
    bool ok = false;
    const qint64 no = parser.positionalArguments().value(1).toLongLong(&ok);
    if (!ok || no <= 0)
        return std::nullopt;
    return no;
}

// Where the answer to a request goes: the address the requester gave, else
// the one of the user it names.
QString requesterMail(const Database &db, const StoredRequest &r)
{
    QString mail = cleanAddress(r.mail);
    if (mail.isEmpty()) {
        if (const std::optional<UserInfo> u = userInfo(db, r.userName, 0))
            mail = cleanAddress(u->mail);
    }
    return mail;
}

QString mailedText(const QString &to)
{
    return to.isEmpty() ? QStringLiteral("; the request has no mail address, nothing mailed")
                        : QStringLiteral("; %1 is told by mail").arg(to);
}

// Checks run before the transaction: the request must exist, be unhandled and name a user. A title
// equal to kMailKindNewUser means a new user, which must not exist yet; any other title resets the
// password of a user who must exist.
int requestsApprove(const QCommandLineParser &parser, qint64 no)
{
    return withCommandDatabase(kRequests, parser, [&](const Database &db) {
        const std::optional<StoredRequest> r = accountRequest(db, no);
        if (!r)
            return commandFailure(kRequests, QStringLiteral("no request %1").arg(no));
        if (r->handled)
            return commandFailure(kRequests, QStringLiteral("request %1 is handled already").arg(no));
        const QString name = r->userName.trimmed();
        if (name.isEmpty())
            return commandFailure(kRequests, QStringLiteral("request %1 names no user").arg(no));
        const bool newUser = r->title == kMailKindNewUser;
        const std::optional<NamedUser> existing = userByName(db, name);
        if (newUser && existing)
            return commandFailure(kRequests, QStringLiteral("a user named %1 exists already").arg(name));
        if (!newUser && !existing)
            return commandFailure(
                kRequests, QStringLiteral("request %1 names user %2, who does not exist").arg(no).arg(name));
        // A signed-in dealer may name any user in the form: only one of the
        // account the request came from gets a new password.
        if (!newUser && r->carino > 0 && existing->carino != r->carino)
            return commandFailure(kRequests,
                                  QStringLiteral("user %1 is not of account %2 the request came from")
                                      .arg(name)
                                      .arg(r->carino));
        // A new user takes the request's account unless --account names another by code; a
        // password reset keeps the existing user's account and ignores --account.
        qint64 carino = newUser ? r->carino : existing->carino;
        if (newUser && parser.isSet(QStringLiteral("account"))) {
            carino = accountByCode(db, parser.value(QStringLiteral("account")).trimmed());
            if (carino == 0)
                return commandFailure(
                    kRequests,
                    QStringLiteral("no customer account %1").arg(parser.value(QStringLiteral("account"))));
        }
        if (newUser && carino == 0)
            return commandFailure(
                kRequests,
                QStringLiteral("request %1 names no customer account: give --account CODE").arg(no));
        // The password hash stored with the request is used when present; otherwise a password is
        // asked for now, still before the transaction opens.
        QString hash = r->passwordHash;
        if (hash.isEmpty()) {
            QString error;
            const std::optional<QString> password = newPassword(parser, &error);
            if (!password)
                return commandFailure(
                    kRequests, QStringLiteral("request %1 carries no password: %2").arg(no).arg(error));
            hash = hashPassword(*password);
        }

        const qint64 t = now();
        Transaction tx(db);
        // Marking the request handled is the first step inside the transaction; a false result is
        // reported as already handled, which also covers another handling after the check above.
        if (!markRequestHandled(db, no, RequestOutcome::Approved))
            return commandFailure(kRequests, QStringLiteral("request %1 is handled already").arg(no));
        qint64 user = 0;
        if (newUser) {
            // Anything other than Added stops the approval before the commit.
            const AddedUser added = addUser(db, {name, hash, 0, carino, false, r->mail.trimmed()});
            if (added.outcome != AddedUser::Added)
                return commandFailure(kRequests, QStringLiteral("user %1 could not be added").arg(name));
            user = added.user;
        } else {
            user = existing->user;
            setUserPassword(db, user, hash);
        }
        const QString machine = r->machineId.trimmed();
        // The computer the request came from, when it names one, is registered to the user at the
        // same time stamp as the queued mail.
        if (!machine.isEmpty())
            registerMachine(db, machine, user, t);
        const QString to = requesterMail(db, *r);
        // Mail is only queued inside the transaction; with no address the approval still goes
        // ahead and the answer says nothing was mailed.
        if (!to.isEmpty())
            enqueueMail(db, to, mailSubject(kMailKindApproved, r->firm.isEmpty() ? name : r->firm),
                        newUser ? newUserApprovedText(name, machine, !r->passwordHash.isEmpty())
                                : passwordApprovedText(name, machine),
                        carino, t);
        denetimKaydetAdla(
            db, commandActor(), carino, QStringLiteral("ISTEK ONAY"),
            QStringLiteral("%1: %2 %3").arg(no).arg(newUser ? "new user" : "password of", name));
        tx.commit();
        const QString text =
            newUser ? QStringLiteral("request %1 approved: user %2 added to account %3")
                          .arg(no)
                          .arg(name)
                          .arg(carino)
                    : QStringLiteral("request %1 approved: password of %2 set, their sessions ended")
                          .arg(no)
                          .arg(name);
        return answer(
            parser,
            QJsonObject{{QStringLiteral("number"), no},
                        {QStringLiteral("user"), name},
                        {QStringLiteral("new_user"), newUser},
                        {QStringLiteral("machine"), machine},
                        {QStringLiteral("mailed_to"), to}},
            text + (machine.isEmpty() ? QString() : QStringLiteral(", computer %1 registered").arg(machine)) +
                mailedText(to));
    });
}

int requestsReject(const QCommandLineParser &parser, qint64 no)
{
    // The reason is required before the database is opened; it is both mailed to the requester and
    // stored in the audit detail.
    const QString reason = parser.value(QStringLiteral("reason")).trimmed();
    if (reason.isEmpty())
        return commandFailure(kRequests,
                              QStringLiteral("reject needs --reason TEXT, mailed to the requester"));
    return withCommandDatabase(kRequests, parser, [&](const Database &db) {
        // Here the transaction opens before the lookup, and markRequestHandled alone decides
        // whether the request was still open.
        Transaction tx(db);
        const std::optional<StoredRequest> r = accountRequest(db, no);
        if (!r)
            return commandFailure(kRequests, QStringLiteral("no request %1").arg(no));
        if (!markRequestHandled(db, no, RequestOutcome::Rejected))
            return commandFailure(kRequests, QStringLiteral("request %1 is handled already").arg(no));
        const QString to = requesterMail(db, *r);
        if (!to.isEmpty())
            enqueueMail(db, to, mailSubject(kMailKindRejected, r->firm.isEmpty() ? r->userName : r->firm),
                        requestRejectedText(no, reason), r->carino, now());
        denetimKaydetAdla(db, commandActor(), r->carino, QStringLiteral("ISTEK RED"),
                          QStringLiteral("%1: %2").arg(no).arg(reason));
        tx.commit();
        return answer(parser, QJsonObject{{QStringLiteral("number"), no}, {QStringLiteral("mailed_to"), to}},
                      QStringLiteral("request %1 rejected").arg(no) + mailedText(to));
    });
}

// "list", or no action, lists requests; approve and reject both need the request number and then
// go to their own function.
int runRequests(const QCommandLineParser &parser)
{
    const QString action = parser.positionalArguments().value(0);
    if (action.isEmpty() || action == u"list")
        return requestsList(parser);
    if (action != u"approve" && action != u"reject")
        return commandFailure(kRequests,
                              QStringLiteral("needs list, approve or reject, e.g. requests approve 12"));
    const std::optional<qint64> no = requestNumber(parser);
    if (!no)
        return commandFailure(kRequests, QStringLiteral("%1 needs a request number").arg(action));
    return action == u"approve" ? requestsApprove(parser, *no) : requestsReject(parser, *no);
}

} // namespace

// SUDO_USER comes first, so a command run through sudo is recorded under the invoking account
// rather than root; then USER, then the password entry of the real user id, and last the bare id,
// for example "cli:1000".
QString commandActor()
{
    QString user = qEnvironmentVariable("SUDO_USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USER");
    if (user.isEmpty()) {
        const passwd *pw = ::getpwuid(::getuid());
        user = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::getuid());
    }
    return QStringLiteral("cli:") + user;
}

// Each of the five command names is bound to its run function; each function reads its own action
// from the positional arguments.
void installAdminCommands(CommandLine &commands)
{
    commands.setHandler(QStringLiteral("users"), runUsers);
    commands.setHandler(QStringLiteral("machines"), runMachines);
    commands.setHandler(QStringLiteral("sessions"), runSessions);
    commands.setHandler(QStringLiteral("lockouts"), runLockouts);
    commands.setHandler(QStringLiteral("requests"), runRequests);
}

} // namespace kolvar::server
