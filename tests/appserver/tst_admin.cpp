// The administrator's commands (users, machines, sessions, lockouts,
// requests) run as the real kolvar-server process on both engines, and what
// they do to sessions and sign-ins.

#include "support/serverprocess.h"
#include "support/testdatabase.h"

#include <mail/mailtext.h>
#include <methods/authmethods.h>
#include <methods/authpassword.h>
#include <methods/session.h>
#include <storage/database.h>
#include <storage/requests.h>
#include <storage/signinattempts.h>
#include <storage/users.h>

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTest>

using namespace kolvar::server;
using kolvar::testing::TestDatabase;

namespace {

// Written to the @pw file; commandEndsTheUsersSessions checks BAYI's new hash against it.
const QString kPassword = QStringLiteral("Yeni-Sifre-7");

// First column of the first row as a number; runCase compares it with the expected text.
qint64 scalarOf(const Database &db, const QString &sql)
{
    return Query(db, sql).exec().scalar().toLongLong();
}

qint64 accountNo(const Database &db, const QString &code)
{
    return Query(db, QStringLiteral("SELECT carino FROM cariler WHERE carikod = ?"), {code})
        .scalar()
        .toLongLong();
}

// The INSERT gives no carino, so the new account's number is read back through its code.
qint64 addAccount(const Database &db, const QString &code, const QString &name)
{
    Query(db, QStringLiteral("INSERT INTO cariler (carikod, cariadi) VALUES (?, ?)"), {code, name});
    return accountNo(db, code);
}

// Saves an account request as the web form or client would; an empty password leaves the hash
// empty, which the "carries no password" case relies on. Returns the request's number; the cases
// expect a fresh database to number fill's five requests 1 to 5 in call order.
qint64 requestWith(const Database &db, const QString &title, const QString &userName, const QString &password,
                   qint64 carino, const QString &machine, const QString &mail)
{
    AccountRequest r;
    r.title = title;
    r.userName = userName;
    r.passwordHash = password.isEmpty() ? QString() : hashPassword(password);
    r.carino = carino;
    r.machineId = machine;
    r.mail = mail;
    r.firm = QStringLiteral("FİRMA ") + userName;
    return saveAccountRequest(db, r, QDateTime::currentSecsSinceEpoch());
}

// Two accounts with a dealer each (BAYI, DIGER), a representative (TEMSIL)
// and a disabled dealer (PASIF); a computer and a session for BAYI and
// DIGER; an address locked and a computer with failures; requests 1 (new
// user with a password), 2 (BAYI's new password), 3 (DIGER's password from
// BAYI's account), 4 (new user from the web form, no password) and 5
// (handled).
struct Fixture {
    // Plain session tokens of BAYI and DIGER, kept so a test can look their sessions up after a
    // command has run.
    QString bayiToken, digerToken;
};

// Order matters: accounts first, since users name them; then users, since machines and sessions
// name the users.
Fixture fill(const Database &db)
{
    const qint64 a1 = addAccount(db, QStringLiteral("120.01.001"), QStringLiteral("BİR OTO"));
    const qint64 a2 = addAccount(db, QStringLiteral("120.01.002"), QStringLiteral("İKİ OTO"));
    const QString hash = hashPassword(QStringLiteral("1234"));
    const qint64 bayi =
        addUser(db, {QStringLiteral("BAYI"), hash, 0, a1, false, QStringLiteral("bayi@bir.example")}).user;
    const qint64 diger = addUser(db, {QStringLiteral("DIGER"), hash, 0, a2, false, {}}).user;
    // TEMSIL is type 1 with no account; PASIF shares DIGER's account and is disabled right after
    // it is added.
    addUser(db, {QStringLiteral("TEMSIL"), hash, 1, 0, true, {}});
    const qint64 pasif = addUser(db, {QStringLiteral("PASIF"), hash, 0, a2, false, {}}).user;
    setUserActive(db, pasif, false);
    // Both machines are registered at time 1000, which signInIsRecordedForTheMachine reads back
    // unchanged.
    registerMachine(db, QStringLiteral("M-BAYI"), bayi, 1000);
    registerMachine(db, QStringLiteral("M-DIGER"), diger, 1000);
    Fixture f;
    f.bayiToken = openSession(db, bayi, QStringLiteral("M-BAYI"));
    f.digerToken = openSession(db, diger, QStringLiteral("M-DIGER"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Both attempt rows are written in one transaction, each read with attemptsForUpdate before
    // saveAttempts. The address has 12 failures and a lock ending an hour from now; machine M-X
    // has 2 failures and 0 as its third value.
    Transaction tx(db);
    attemptsForUpdate(db, QStringLiteral("a"), QStringLiteral("10.0.0.9"), now);
    saveAttempts(db, QStringLiteral("a"), QStringLiteral("10.0.0.9"), {12, now - 60, now + 3600});
    attemptsForUpdate(db, QStringLiteral("m"), QStringLiteral("M-X"), now);
    saveAttempts(db, QStringLiteral("m"), QStringLiteral("M-X"), {2, now - 60, 0});
    tx.commit();
    const QString change = QStringLiteral("Şifre Değiştirme İsteği");
    requestWith(db, kMailKindNewUser, QStringLiteral("YENI"), QStringLiteral("istenen"), 0,
                QStringLiteral("M-YENI"), QStringLiteral("yeni@yeni.example"));
    // Request 2 is BAYI's new password from BAYI's own account with machine M-BAYI2. Request 3
    // names DIGER but account a1, BAYI's, which approve must refuse.
    requestWith(db, change, QStringLiteral("BAYI"), QStringLiteral("bayinin-yenisi"), a1,
                QStringLiteral("M-BAYI2"), {});
    requestWith(db, change, QStringLiteral("DIGER"), QStringLiteral("baskasinin"), a1,
                QStringLiteral("M-BAYI"), {});
    // Request 4 carries no password, so approving it needs --password-file.
    requestWith(db, kMailKindNewUser, QStringLiteral("WEBYENI"), {}, 0, QStringLiteral("M-WEB"),
                QStringLiteral("web@web.example"));
    const qint64 handled =
        requestWith(db, kMailKindNewUser, QStringLiteral("ESKI"), QStringLiteral("x"), 0, {}, {});
    // Request 5 is marked approved at once; list --open leaves it out, and approve and reject
    // refuse it as handled.
    markRequestHandled(db, handled, RequestOutcome::Approved);
    return f;
}

// One command-line case; addRows makes a data row of it for each backend.
struct Case {
    Case(const char *name, QStringList args, int code, QString output, QString audit, QStringList checks,
         int runs = 1)
        : name(name), args(std::move(args)), code(code), output(std::move(output)), audit(std::move(audit)),
          checks(std::move(checks)), runs(runs)
    {}
    const char *name;
    QStringList args; // after the command's --db; "@pw" a file with kPassword, "@empty" an empty file
    int code;
    QString output;     // a part of what the command prints
    QString audit;      // the one audit row's operation; empty: no audit row
    QStringList checks; // "expected|SQL" answering one value after the command
    int runs;           // the command run this often; the last run is judged
};

// Adds the columns runCase fetches and one row per backend and case, named "backend: case". All
// five *_data slots share this shape.
void addRows(const QList<Case> &cases)
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("audit");
    QTest::addColumn<QStringList>("checks");
    QTest::addColumn<int>("runs");
    for (const char *backend : {"sqlite", "postgresql"}) {
        for (const Case &c : cases)
            QTest::addRow("%s: %s", backend, c.name) << QString::fromLatin1(backend) << c.args << c.code
                                                     << c.output << c.audit << c.checks << c.runs;
    }
}

// Number of BAYI's sessions; fill opens one, so 1 means untouched and 0 means ended.
const QString kBayiSessions = QStringLiteral(
    "SELECT COUNT(*) FROM oturumlar WHERE kullanici = (SELECT sirano FROM kullanicilar WHERE adi = 'BAYI')");

} // namespace

class tst_Admin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setFastPasswordHashing(true);
        // The server processes the commands start get the same fast hashing through the
        // environment.
        qputenv("KOLVAR_FAST_PWHASH", "1");
        qputenv("KOLVAR_CONFIG", "");
        // runCase expects every audit row's user to read cli:yonetici, built from this name.
        qputenv("SUDO_USER", "yonetici");
    }

    void users_data();
    void users() { runCase(); }
    void machines_data();
    void machines() { runCase(); }
    void sessions_data();
    void sessions() { runCase(); }
    void lockouts_data();
    void lockouts() { runCase(); }
    void requests_data();
    void requests() { runCase(); }

    void commandEndsTheUsersSessions_data();
    void commandEndsTheUsersSessions();
    void sessionAbsoluteLifetime_data();
    void sessionAbsoluteLifetime();
    void signInIsRecordedForTheMachine_data() { kolvar::testing::addBackendRows(); }
    void signInIsRecordedForTheMachine();

private:
    void runCase();
};

void tst_Admin::users_data()
{
    // %1 is a column or expression read from BAYI's user row.
    const QString bayi = QStringLiteral("SELECT %1 FROM kullanicilar WHERE adi = 'BAYI'");
    // fill adds four users, so the full list counts 4; account 120.01.002 holds DIGER and PASIF,
    // and kind 1 holds only TEMSIL. A refused command must leave no audit row, and some cases also
    // check that the data stayed the same.
    addRows({
        {"list", {"users", "list"}, 0, "4 user(s)", {}, {}},
        {"plain users lists", {"users"}, 0, "TEMSIL  type 1 (representative)", {}, {}},
        {"list by account code", {"users", "list", "--account", "120.01.002"}, 0, "2 user(s)", {}, {}},
        {"list by kind", {"users", "list", "--kind", "1"}, 0, "1 user(s)", {}, {}},
        {"list inactive", {"users", "list", "--inactive"}, 0, "PASIF  type 0 (dealer)  account", {}, {}},
        {"list json", {"users", "list", "--json"}, 0, "\"name\": \"DIGER\"", {}, {}},
        {"list bad kind", {"users", "list", "--kind", "9"}, 1, "--kind needs 0 to 4", {}, {}},
        {"list unknown account",
         {"users", "list", "--account", "NOPE"},
         1,
         "no customer account NOPE",
         {},
         {}},
        {"show", {"users", "show", "BAYI"}, 0, "computer M-BAYI, registered", {}, {}},
        {"show unknown", {"users", "show", "NOBODY"}, 1, "no user named NOBODY", {}, {}},
        {"disable",
         {"users", "disable", "BAYI"},
         0,
         "user BAYI disabled; 1 session(s) ended",
         "KULLANICI PASIF",
         {"0|" + bayi.arg("aktif"), "0|" + kBayiSessions}},
        {"disable twice changes nothing", {"users", "disable", "PASIF"}, 0, "disabled already", {}, {}},
        {"enable",
         {"users", "enable", "PASIF"},
         0,
         "user PASIF enabled",
         "KULLANICI AKTIF",
         {"1|SELECT aktif FROM kullanicilar WHERE adi = 'PASIF'"}},
        {"disable unknown", {"users", "disable", "NOBODY"}, 1, "no user named NOBODY", {}, {}},
        {"disable without a name", {"users", "disable"}, 1, "disable needs a user name", {}, {}},
        {"set-password from a file",
         {"users", "set-password", "BAYI", "--password-file", "@pw"},
         0,
         "password of BAYI set; 1 session(s) ended",
         "KULLANICI SIFRE",
         {"0|" + kBayiSessions}},
        {"set-password without terminal or file",
         {"users", "set-password", "BAYI"},
         1,
         "needs --password-file",
         {},
         {"1|" + kBayiSessions}},
        {"set-password from an empty file",
         {"users", "set-password", "BAYI", "--password-file", "@empty"},
         1,
         "holds no password",
         {},
         {}},
        {"set-password of unknown",
         {"users", "set-password", "NOBODY", "--password-file", "@pw"},
         1,
         "no user named NOBODY",
         {},
         {}},
        {"set-kind",
         {"users", "set-kind", "BAYI", "3"},
         0,
         "user BAYI is type 3",
         "KULLANICI TIP",
         {"3|" + bayi.arg("musteri_tipi")}},
        {"set-kind representative gets a number",
         {"users", "set-kind", "BAYI", "1"},
         0,
         "type 1",
         "KULLANICI TIP",
         {"1|" + bayi.arg("musteri_tipi"), "1|" + bayi.arg("COUNT(satici_no)")}},
        {"set-kind bad number",
         {"users", "set-kind", "BAYI", "7"},
         1,
         "set-kind needs a kind from 0 to 4",
         {},
         {"0|" + bayi.arg("musteri_tipi")}},
        {"set-kind not a number", {"users", "set-kind", "BAYI", "x"}, 1, "set-kind needs a kind", {}, {}},
        {"set-kind dealer without account",
         {"users", "set-kind", "TEMSIL", "0"},
         1,
         "has no customer account",
         {},
         {}},
        {"unknown action", {"users", "frobnicate", "BAYI"}, 1, "needs list, show, disable", {}, {}},
    });
}

void tst_Admin::machines_data()
{
    // fill registers M-BAYI and M-DIGER, so the full list counts 2 and DIGER's list 1.
    // Unregistering M-BAYI also ends BAYI's session.
    addRows({
        {"list", {"machines", "list"}, 0, "2 computer(s)", {}, {}},
        {"list shows never signed in", {"machines"}, 0, "M-BAYI  BAYI  registered", {}, {}},
        {"list of a user", {"machines", "list", "--user", "DIGER"}, 0, "1 computer(s)", {}, {}},
        {"list of unknown user", {"machines", "list", "--user", "NOBODY"}, 1, "no user named NOBODY", {}, {}},
        {"list json", {"machines", "list", "--json"}, 0, "\"id\": \"M-DIGER\"", {}, {}},
        {"unregister",
         {"machines", "unregister", "M-BAYI"},
         0,
         "computer M-BAYI of BAYI unregistered",
         "BILGISAYAR SIL",
         {"0|SELECT COUNT(*) FROM bilgisayarlar WHERE bilgisayarid = 'M-BAYI'", "0|" + kBayiSessions}},
        {"unregister unknown",
         {"machines", "unregister", "M-NONE"},
         1,
         "no computer M-NONE is registered",
         {},
         {}},
        {"unregister without id", {"machines", "unregister"}, 1, "needs the computer identifier", {}, {}},
        {"unknown action", {"machines", "remove", "M-BAYI"}, 1, "needs list or unregister", {}, {}},
    });
}

void tst_Admin::sessions_data()
{
    const QString all = QStringLiteral("SELECT COUNT(*) FROM oturumlar");
    // fill opens two sessions, BAYI's and DIGER's. Ending BAYI's leaves 1, --all leaves 0, and
    // each refused command leaves both.
    addRows({
        {"list", {"sessions", "list"}, 0, "2 session(s)", {}, {}},
        {"list of a user", {"sessions", "--user", "BAYI"}, 0, "BAYI  from M-BAYI", {}, {}},
        {"list json", {"sessions", "list", "--json"}, 0, "\"machine\": \"M-DIGER\"", {}, {}},
        {"end a user's",
         {"sessions", "end", "--user", "BAYI"},
         0,
         "1 session(s) ended",
         "OTURUM KAPAT",
         {"0|" + kBayiSessions, "1|" + all}},
        {"end all", {"sessions", "end", "--all"}, 0, "2 session(s) ended", "OTURUM KAPAT", {"0|" + all}},
        {"end needs whose",
         {"sessions", "end"},
         1,
         "end needs either --user NAME or --all",
         {},
         {"2|" + all}},
        {"end not both",
         {"sessions", "end", "--user", "BAYI", "--all"},
         1,
         "end needs either",
         {},
         {"2|" + all}},
        {"end of unknown user", {"sessions", "end", "--user", "NOBODY"}, 1, "no user named NOBODY", {}, {}},
        {"unknown action", {"sessions", "kill"}, 1, "needs list or end", {}, {}},
    });
}

void tst_Admin::lockouts_data()
{
    // %1 is the attempt row's key: the address or the machine identifier.
    const QString row = QStringLiteral("SELECT COUNT(*) FROM giris_denemeleri WHERE anahtar = '%1'");
    addRows({
        {"list", {"lockouts", "list"}, 0, "address 10.0.0.9  12 failure(s) since", {}, {}},
        {"list counts", {"lockouts"}, 0, "machine M-X  2 failure(s)", {}, {}},
        {"list json", {"lockouts", "list", "--json"}, 0, "\"locked_until\": \"", {}, {}},
        {"clear an address",
         {"lockouts", "clear", "--address", "10.0.0.9"},
         0,
         "address 10.0.0.9 forgotten",
         "GIRIS KILIDI KALDIR",
         {"0|" + row.arg("10.0.0.9"), "1|" + row.arg("M-X")}},
        {"clear a mapped address",
         {"lockouts", "clear", "--address", "::ffff:10.0.0.9"},
         0,
         "forgotten",
         "GIRIS KILIDI KALDIR",
         {"0|" + row.arg("10.0.0.9")}},
        {"clear a machine",
         {"lockouts", "clear", "--machine", "M-X"},
         0,
         "computer M-X forgotten",
         "GIRIS KILIDI KALDIR",
         {"0|" + row.arg("M-X"), "1|" + row.arg("10.0.0.9")}},
        {"clear unknown address",
         {"lockouts", "clear", "--address", "10.9.9.9"},
         1,
         "no failed sign-ins counted for address 10.9.9.9",
         {},
         {}},
        {"clear needs what",
         {"lockouts", "clear"},
         1,
         "clear needs either --address A or --machine ID",
         {},
         {}},
        {"clear not both",
         {"lockouts", "clear", "--address", "10.0.0.9", "--machine", "M-X"},
         1,
         "clear needs either",
         {},
         {"1|" + row.arg("10.0.0.9")}},
    });
}

void tst_Admin::requests_data()
{
    // The checks read 0 for an open request, 1 after approve and 2 after reject.
    const QString state = QStringLiteral("SELECT durum FROM hesap_istekleri WHERE sirano = %1");
    // %2 is a subject prefix, matched with LIKE.
    const QString mailTo =
        QStringLiteral("SELECT COUNT(*) FROM mail_kutusu WHERE alici = '%1' AND konu LIKE '%2%'");
    // 1 when an active user of that name has that machine registered and belongs to the account
    // with that code.
    const QString userOf =
        QStringLiteral("SELECT COUNT(*) FROM kullanicilar k JOIN bilgisayarlar b ON b.kullanici = k.sirano "
                       "JOIN cariler c ON c.carino = k.carino WHERE k.adi = '%1' AND b.bilgisayarid = '%2' "
                       "AND c.carikod = '%3' AND k.aktif = 1");
    // "approve twice" runs with runs = 2. The first run approves and writes an audit row; the
    // second fails with exit 1. Since the first run's row remains, that case expects ISTEK ONAY in
    // the audit table alongside a failing exit code.
    addRows({
        {"plain requests lists the open ones", {"requests"}, 0, "4 request(s)", {}, {}},
        {"list all", {"requests", "list", "--all"}, 0, "5 request(s)", {}, {}},
        {"list open", {"requests", "list", "--open"}, 0, "#4  ", {}, {}},
        {"list json", {"requests", "list", "--json"}, 0, "\"carries_password\": true", {}, {}},
        {"approve a new user",
         {"requests", "approve", "1", "--account", "120.01.001"},
         0,
         "user YENI added to account",
         "ISTEK ONAY",
         {"1|" + userOf.arg("YENI", "M-YENI", "120.01.001"), "1|" + state.arg(1),
          "1|SELECT COUNT(*) FROM kullanicilar k JOIN hesap_istekleri h ON h.sifre_hash = k.sifre_hash "
          "WHERE k.adi = 'YENI' AND h.sirano = 1",
          "1|" + mailTo.arg("yeni@yeni.example", kMailKindApproved)}},
        {"approve a new user by account number",
         {"requests", "approve", "1", "--account", "2"},
         0,
         "user YENI added",
         "ISTEK ONAY",
         {"1|" + userOf.arg("YENI", "M-YENI", "120.01.002")}},
        {"approve a new user without account",
         {"requests", "approve", "1"},
         1,
         "names no customer account",
         {},
         {"0|" + state.arg(1)}},
        {"approve with unknown account",
         {"requests", "approve", "1", "--account", "NOPE"},
         1,
         "no customer account NOPE",
         {},
         {"0|" + state.arg(1)}},
        {"approve a password change",
         {"requests", "approve", "2"},
         0,
         "password of BAYI set",
         "ISTEK ONAY",
         {"1|" + userOf.arg("BAYI", "M-BAYI2", "120.01.001"), "0|" + kBayiSessions, "1|" + state.arg(2),
          "1|SELECT COUNT(*) FROM kullanicilar k JOIN hesap_istekleri h ON h.sifre_hash = k.sifre_hash "
          "WHERE k.adi = 'BAYI' AND h.sirano = 2",
          "1|" + mailTo.arg("bayi@bir.example", kMailKindApproved)}},
        {"approve twice",
         {"requests", "approve", "2"},
         1,
         "request 2 is handled already",
         "ISTEK ONAY",
         {},
         2},
        {"approve another account's user",
         {"requests", "approve", "3"},
         1,
         "user DIGER is not of account",
         {},
         {"0|" + state.arg(3),
          "0|SELECT COUNT(*) FROM bilgisayarlar WHERE kullanici = "
          "(SELECT sirano FROM kullanicilar WHERE adi = 'DIGER') AND bilgisayarid = 'M-BAYI'"}},
        {"approve without a password",
         {"requests", "approve", "4", "--account", "120.01.002"},
         1,
         "request 4 carries no password",
         {},
         {"0|" + state.arg(4)}},
        {"approve with the administrator's password",
         {"requests", "approve", "4", "--account", "120.01.002", "--password-file", "@pw"},
         0,
         "user WEBYENI added",
         "ISTEK ONAY",
         {"1|" + userOf.arg("WEBYENI", "M-WEB", "120.01.002"),
          "1|" + mailTo.arg("web@web.example", kMailKindApproved)}},
        {"approve a handled request",
         {"requests", "approve", "5"},
         1,
         "request 5 is handled already",
         {},
         {}},
        {"approve unknown", {"requests", "approve", "99"}, 1, "no request 99", {}, {}},
        {"approve without number", {"requests", "approve", "x"}, 1, "approve needs a request number", {}, {}},
        {"reject",
         {"requests", "reject", "1", "--reason", "Vergi numarası eksik"},
         0,
         "request 1 rejected",
         "ISTEK RED",
         {"2|" + state.arg(1), "1|" + mailTo.arg("yeni@yeni.example", kMailKindRejected),
          "1|SELECT COUNT(*) FROM mail_kutusu WHERE govde LIKE '%Vergi numarası eksik%'",
          "0|SELECT COUNT(*) FROM kullanicilar WHERE adi = 'YENI'"}},
        {"reject without reason",
         {"requests", "reject", "1"},
         1,
         "reject needs --reason",
         {},
         {"0|" + state.arg(1)}},
        {"reject a handled request",
         {"requests", "reject", "5", "--reason", "x"},
         1,
         "handled already",
         {},
         {}},
        {"reject unknown", {"requests", "reject", "99", "--reason", "x"}, 1, "no request 99", {}, {}},
        {"unknown action", {"requests", "accept", "1"}, 1, "needs list, approve or reject", {}, {}},
    });
}

// Body of the five table-driven slots. Each row gets a fresh database filled by fill.
// kolvar-server is run with --db in place, and the test checks the exit code, a part of the
// output, the audit table and each check query.
void tst_Admin::runCase()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, output);
    QFETCH(QString, audit);
    QFETCH(QStringList, checks);
    QFETCH(int, runs);
    KOLVAR_TEST_DATABASE(t, backend);
    const Database &db = t->db();
    fill(db);

    // Both files live in a temporary folder that is removed when dir goes out of scope, after the
    // command has run.
    QTemporaryDir dir;
    QFile pw(dir.filePath(QStringLiteral("pw")));
    QVERIFY(pw.open(QIODevice::WriteOnly));
    // The password followed by a newline, while @empty is a file of zero bytes.
    pw.write(kPassword.toUtf8() + "\n");
    pw.close();
    QFile empty(dir.filePath(QStringLiteral("empty")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    // A placeholder is replaced only when the whole argument equals it.
    for (QString &a : args) {
        if (a == u"@pw")
            a = pw.fileName();
        else if (a == u"@empty")
            a = empty.fileName();
    }
    // --db and the database URL go right after the command name; for example ["users", "list"]
    // becomes ["users", "--db", url, "list"].
    args.insert(1, QStringLiteral("--db"));
    args.insert(2, t->url());

    kolvar::testing::CommandRun run;
    // Only the last run's result is judged; earlier runs still change the database and may leave
    // audit rows.
    for (int i = 0; i < runs; ++i)
        run = kolvar::testing::runServerCommand(args, 120'000);
    QVERIFY2(run.code == code, qPrintable(QStringLiteral("exit %1: %2").arg(run.code).arg(run.out)));
    QVERIFY2(run.out.contains(output), qPrintable(run.out));

    // Audit rows from every run are read; each must name the CLI user, and their operations must
    // be exactly the one expected, or none.
    Query q(db, QStringLiteral("SELECT islem, kullanici_adi FROM denetim"));
    q.exec();
    QStringList rows;
    while (q.next()) {
        rows << q.value(0).toString();
        QCOMPARE(q.value(1).toString(), QStringLiteral("cli:yonetici"));
    }
    QCOMPARE(rows, audit.isEmpty() ? QStringList() : QStringList{audit});

    // Each check is "expected|SQL". Field 0 is the expected value, and section from field 1 to the
    // end keeps any later '|' inside the SQL; for example "0|SELECT ..." expects 0.
    for (const QString &check : std::as_const(checks)) {
        const QString sql = check.section(u'|', 1);
        QVERIFY2(QString::number(scalarOf(db, sql)) == check.section(u'|', 0, 0), qPrintable(sql));
    }
}

// Every command that affects BAYI must end BAYI's session; othersKept says whether DIGER's
// survives, false only for sessions end --all.
void tst_Admin::commandEndsTheUsersSessions_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("othersKept");
    const QList<std::pair<const char *, QStringList>> commands{
        {"users disable", {"users", "disable", "BAYI"}},
        {"users set-password", {"users", "set-password", "BAYI", "--password-file", "@pw"}},
        {"approved password request", {"requests", "approve", "2"}},
        {"sessions end", {"sessions", "end", "--user", "BAYI"}},
        {"machines unregister", {"machines", "unregister", "M-BAYI"}},
    };
    for (const char *backend : {"sqlite", "postgresql"}) {
        for (const auto &[name, args] : commands)
            QTest::addRow("%s: %s", backend, name) << QString::fromLatin1(backend) << args << true;
        QTest::addRow("%s: sessions end --all", backend)
            << QString::fromLatin1(backend) << QStringList{"sessions", "end", "--all"} << false;
    }
}

void tst_Admin::commandEndsTheUsersSessions()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, args);
    QFETCH(bool, othersKept);
    KOLVAR_TEST_DATABASE(t, backend);
    const Database &db = t->db();
    const Fixture f = fill(db);
    QVERIFY(findSession(db, f.bayiToken));

    QTemporaryDir dir;
    QFile pw(dir.filePath(QStringLiteral("pw")));
    QVERIFY(pw.open(QIODevice::WriteOnly));
    // Written here without a trailing newline, unlike runCase's file.
    pw.write(kPassword.toUtf8());
    pw.close();
    args.replaceInStrings(QStringLiteral("@pw"), pw.fileName());
    // --db and the URL are inserted after the first word, as in runCase.
    const kolvar::testing::CommandRun run = kolvar::testing::runServerCommand(
        QStringList{args.first(), QStringLiteral("--db"), t->url()} + args.mid(1));
    QVERIFY2(run.code == 0, qPrintable(run.out));

    QVERIFY(!findSession(db, f.bayiToken));
    QCOMPARE(bool(findSession(db, f.digerToken)), othersKept);
    // For set-password the stored hash must match the file's password and no longer the old 1234.
    if (args.contains(QStringLiteral("set-password"))) {
        const std::optional<UserCredentials> c =
            userCredentials(db, userByName(db, QStringLiteral("BAYI"))->user);
        QVERIFY(c && verifyPassword(kPassword, c->passwordHash));
        QVERIFY(!verifyPassword(QStringLiteral("1234"), c->passwordHash));
    }
}

// age is how long ago the session was created. setting is session_max_hours, where a null QString
// means no row. Without a setting, 6 days is kept and 7 days plus one second (604801 s) is not;
// 200 hours (720000 s) keeps it; 1 hour drops a 2-hour-old session. "forever" and "0" behave like
// the week.
void tst_Admin::sessionAbsoluteLifetime_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<qint64>("age"); // seconds since the sign-in
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("found");
    for (const char *backend : {"sqlite", "postgresql"}) {
        const QString b = QString::fromLatin1(backend);
        QTest::addRow("%s: fresh", backend) << b << qint64(60) << QString() << true;
        QTest::addRow("%s: six days", backend) << b << qint64(6 * 86400) << QString() << true;
        QTest::addRow("%s: past a week", backend) << b << qint64(7 * 86400 + 1) << QString() << false;
        QTest::addRow("%s: setting allows more", backend)
            << b << qint64(7 * 86400 + 1) << QStringLiteral("200") << true;
        QTest::addRow("%s: past a shorter setting", backend)
            << b << qint64(2 * 3600) << QStringLiteral("1") << false;
        QTest::addRow("%s: unreadable setting is the default", backend)
            << b << qint64(7 * 86400 + 1) << QStringLiteral("forever") << false;
        QTest::addRow("%s: zero is the default", backend)
            << b << qint64(6 * 86400) << QStringLiteral("0") << true;
    }
}

// The idle limit is kept fresh by use; the absolute one is counted from the
// sign-in whatever the use.
void tst_Admin::sessionAbsoluteLifetime()
{
    QFETCH(QString, backend);
    QFETCH(qint64, age);
    QFETCH(QString, setting);
    QFETCH(bool, found);
    KOLVAR_TEST_DATABASE(t, backend);
    const Database &db = t->db();
    const Fixture f = fill(db);
    // The setting row is added only for a non-null setting; the null rows leave ayarlar without
    // the key.
    if (!setting.isNull())
        Query(db, QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES ('session_max_hours', ?)"),
              {setting});
    // Backdates only BAYI's session, found by its token's hash; DIGER's stays fresh and must still
    // be found.
    Query(db, QStringLiteral("UPDATE oturumlar SET olusturma = ? WHERE token_hash = ?"),
          {QDateTime::currentSecsSinceEpoch() - age, tokenHash(f.bayiToken)});
    QCOMPARE(bool(findSession(db, f.bayiToken)), found);
    QVERIFY(findSession(db, f.digerToken));
}

void tst_Admin::signInIsRecordedForTheMachine()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    const Database &db = t->db();
    fill(db);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // A wrong password for DIGER on M-DIGER must give no token and must not be recorded as a
    // sign-in.
    const SignInResult wrong = signIn(db, QStringLiteral("M-DIGER"), QStringLiteral("DIGER"),
                                      QStringLiteral("yanlis"), QHostAddress(QStringLiteral("10.1.2.4")));
    QVERIFY(wrong.token.isEmpty());
    // A successful sign-in from an IPv4-mapped IPv6 address; the machine row is expected to hold
    // the plain 10.1.2.3.
    const SignInResult ok = signIn(db, QStringLiteral("M-BAYI"), QStringLiteral("BAYI"),
                                   QStringLiteral("1234"), QHostAddress(QStringLiteral("::ffff:10.1.2.3")));
    QVERIFY(!ok.token.isEmpty());
    // No filter, so both machines are listed; the checks below expect M-BAYI first.
    const QList<MachineInfo> machines = listMachines(db, {});
    QCOMPARE(machines.size(), 2);
    QCOMPARE(machines.at(0).machineId, QStringLiteral("M-BAYI"));
    QVERIFY(machines.at(0).lastSignIn >= before);
    QCOMPARE(machines.at(0).lastAddress, QStringLiteral("10.1.2.3"));
    // The registration time 1000 from fill must survive the sign-in.
    QCOMPARE(machines.at(0).registered, qint64(1000));
    // A failed attempt is no sign-in.
    QCOMPARE(machines.at(1).lastSignIn, qint64(0));
    QCOMPARE(machines.at(1).lastAddress, QString());
}

QTEST_GUILESS_MAIN(tst_Admin)
#include "tst_admin.moc"
