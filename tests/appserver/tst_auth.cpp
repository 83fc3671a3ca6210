/*
 * Tests the sign-in and session layer against each database backend: password hashing and token
 * generation, how lockout periods grow, the machine record a client fetches, password checking
 * through the registered method body, throttling per machine and per address, session lookup and
 * account scoping, and the guard that refuses non-public methods without a session. Most tests
 * seed the same people through addPeople. Tests that call method bodies set the global Database
 * instance before the call and clear it afterwards. init resets the sign-in clock offset before
 * each test, so lockout timing always starts from zero.
 */
#include "support/testdatabase.h"

#include <methods/authmethods.h>
#include <methods/authpassword.h>
#include <methods/methodregistry.h>
#include <methods/session.h>
#include <storage/database.h>
#include <wire/message.h>

#include <QTest>

using namespace kolvar;
using namespace kolvar::server;
using kolvar::testing::addBackendRows;

namespace {

// Two dealers, one representative serving the first, one inactive user.
void addPeople(const Database &db)
{
    setFastPasswordHashing(true);
    const QString h = hashPassword(QStringLiteral("1234"));
    Transaction tx(db);
    for (const QString &sql :
         {QStringLiteral("INSERT INTO saticilar (satici_no, adi, mail) VALUES (7, 'AHMET', 'a@x')"),
          QStringLiteral(
              "INSERT INTO cariler (carino, carikod, cariadi, satici_no) VALUES (1, 'C1', 'BIR', 7)"),
          QStringLiteral("INSERT INTO cariler (carino, carikod, cariadi) VALUES (2, 'C2', 'IKI')")}) {
        Query(db, sql).exec();
    }
    struct U {
        int no;
        const char *name;
        int type;
        QVariant carino;
        QVariant satici;
        int active;
    };
    // A null QVariant that carries the LongLong type, used where a user has no carino or no
    // satici_no, so the column is bound as an integer NULL.
    const QVariant none(QMetaType(QMetaType::LongLong));
    // User 1 is the dealer on account 1. User 2 has type 3 on account 2. User 3 has type 1 with no
    // account and is linked only through dealer 7. User 4 sits on account 2 with aktif 0.
    for (const U &u : {U{1, "BAYI", 0, 1, none, 1}, U{2, "DIGER", 3, 2, none, 1},
                       U{3, "TEMSILCI", 1, none, 7, 1}, U{4, "PASIF", 0, 2, none, 0}}) {
        Query(
            db,
            QStringLiteral(
                "INSERT INTO kullanicilar (sirano, adi, sifre_hash, musteri_tipi, carino, satici_no, aktif) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {u.no, QLatin1String(u.name), h, u.type, u.carino, u.satici, u.active});
        Query(db, QStringLiteral("INSERT INTO bilgisayarlar (bilgisayarid, kullanici) VALUES (?, ?)"),
              {QStringLiteral("PC-") + QLatin1String(u.name), u.no});
    }
    tx.commit();
}

// Caller address for sign-ins whose throttle counts must stay apart from the other address used in
// throttleCountsPerAddress.
const QHostAddress kPeer(QStringLiteral("127.0.0.1"));

} // namespace

class tst_Auth : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so a clock offset left by an earlier lockout test does not
    // shift the next one.
    void init() { setSignInClockOffsetForTests(0); }

    void passwordHashes();
    void lockoutGrows_data();
    void lockoutGrows();

    // These _data functions add one row per backend through addBackendRows, and the tests read
    // that row's "backend" column.
    void machineRecordNeverCarriesPassword_data() { addBackendRows(); }
    void machineRecordNeverCarriesPassword();
    void signInChecksPassword_data();
    void signInChecksPassword();
    void throttleRefusesUntilLockoutEnds_data() { addBackendRows(); }
    void throttleRefusesUntilLockoutEnds();
    void lockoutNamesTheWait_data();
    void lockoutNamesTheWait();
    void throttleCountsPerAddress_data() { addBackendRows(); }
    void throttleCountsPerAddress();
    void sessionsAndAccountScope_data() { addBackendRows(); }
    void sessionsAndAccountScope();
    void guardAnswersWithoutSession_data() { addBackendRows(); }
    void guardAnswersWithoutSession();
};

// Checks that hashes use the argon2id format and never contain the plaintext. Verification rejects
// a near miss (ş against s), an empty password, an empty hash and a malformed hash.
void tst_Auth::passwordHashes()
{
    setFastPasswordHashing(true);
    const QString h = hashPassword(QStringLiteral("gizli şifre"));
    QVERIFY(h.startsWith(QLatin1String("$argon2id$")));
    QVERIFY(!h.contains(QLatin1String("gizli")));
    QVERIFY(verifyPassword(QStringLiteral("gizli şifre"), h));
    QVERIFY(!verifyPassword(QStringLiteral("gizli sifre"), h));
    QVERIFY(!verifyPassword(QString(), h));
    QVERIFY(!verifyPassword(QStringLiteral("x"), QString()));
    QVERIFY(!verifyPassword(QStringLiteral("x"), QStringLiteral("not a hash")));
    // Same password, different salt.
    QVERIFY(hashPassword(QStringLiteral("a")) != hashPassword(QStringLiteral("a")));
    const QString t1 = newSessionToken();
    // Session tokens are 64 characters long and differ on each call. The token's hash is also 64
    // characters but differs from the token, so a stored hash cannot be used as a token.
    QCOMPARE(t1.size(), 64);
    QVERIFY(t1 != newSessionToken());
    QCOMPARE(tokenHash(t1).size(), 64);
    QVERIFY(tokenHash(t1) != t1);
}

// Four failures give no lockout, and the lockout doubles with each failure from the fifth on: 5
// gives one first period, 6 gives two and 8 gives eight. Sixty failures stop at
// kLongestLockoutSeconds instead of growing further.
void tst_Auth::lockoutGrows_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("4") << 4 << qint64(0);
    QTest::newRow("5") << 5 << kFirstLockoutSeconds;
    QTest::newRow("6") << 6 << 2 * kFirstLockoutSeconds;
    QTest::newRow("8") << 8 << 8 * kFirstLockoutSeconds;
    QTest::newRow("capped") << 60 << kLongestLockoutSeconds;
}

void tst_Auth::lockoutGrows()
{
    QFETCH(int, failures);
    QFETCH(qint64, seconds);
    QCOMPARE(lockoutSeconds(failures), seconds);
}

// Sets the version setting to 9 to show that Version is read from ayarlar, even for a machine
// nobody owns. The PC-BAYI record joins the user with account C1 and dealer AHMET, yet its SIFRE
// stays empty.
void tst_Auth::machineRecordNeverCarriesPassword()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    addPeople(t->db());
    Query(t->db(), QStringLiteral("UPDATE ayarlar SET deger = '9' WHERE anahtar = 'version'")).exec();

    qint64 user = 0;
    // The out parameter receives user number 1 here. The unknown-machine lookup later resets it to
    // 0, so a miss overwrites a previous value instead of leaving it.
    auto rec = machineRecord(t->db(), QStringLiteral("PC-BAYI"), &user);
    QCOMPARE(user, 1);
    QVERIFY(rec->Varmi());
    QCOMPARE(rec->ADI(), QStringLiteral("BAYI"));
    QVERIFY(rec->SIFRE().isEmpty());
    QCOMPARE(rec->CARINO(), 1);
    QCOMPARE(rec->carikod(), QStringLiteral("C1"));
    QCOMPARE(rec->SaticiNo(), 7);
    QCOMPARE(rec->SaticiAdi(), QStringLiteral("AHMET"));
    QCOMPARE(rec->AKTIF(), 1);
    QCOMPARE(rec->Version(), 9);

    auto rep = machineRecord(t->db(), QStringLiteral("PC-TEMSILCI"));
    QCOMPARE(rep->MusteriTipi(), 1);
    QCOMPARE(rep->SaticiNo(), 7);
    // The representative has no account, so the NULL carino reads back as 0.
    QCOMPARE(rep->CARINO(), 0);

    auto unknown = machineRecord(t->db(), QStringLiteral("PC-NOBODY"), &user);
    QCOMPARE(user, 0);
    QVERIFY(!unknown->Varmi());
    QCOMPARE(unknown->Version(), 9);
    QVERIFY(unknown->ADI().isEmpty());

    // Through the method body as the network front calls it.
    MethodRegistry registry;
    registerAuthMethods(registry);
    // The body receives only a call context and arguments, so the database is provided through the
    // global instance, which is cleared at the end.
    Database::setInstance(&t->db());
    CallContext call;
    const MethodBody *body = registry.body(findMethod(u"BuyukGetir"));
    QVERIFY(body);
    CallResult r = (*body)(call, {QStringLiteral("PC-BAYI")});
    // The result variant holds a TransferObject pointer that is cast to the record type. Fetching
    // a machine record opens no session, so newSession stays empty.
    auto obj = std::dynamic_pointer_cast<TSonucBilgisi>(std::get<std::shared_ptr<TransferObject>>(r.result));
    QVERIFY(obj);
    QVERIFY(obj->SIFRE().isEmpty());
    QVERIFY(call.newSession.isEmpty());
    Database::setInstance(nullptr);
}

// "accepted" is what the client concludes by comparing the returned name and password with what it
// sent. "token" means a session was opened. Names are compared case-sensitively, so "bayi" is
// refused. The inactive row is accepted by the client but gets no token.
void tst_Auth::signInChecksPassword_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("token");
    for (const char *b : {"sqlite", "postgresql"}) {
        const QString be = QLatin1String(b);
        QTest::addRow("%s right", b) << be << "PC-BAYI"
                                     << "BAYI"
                                     << "1234" << true << true;
        QTest::addRow("%s wrong password", b) << be << "PC-BAYI"
                                              << "BAYI"
                                              << "4321" << false << false;
        QTest::addRow("%s empty password", b) << be << "PC-BAYI"
                                              << "BAYI"
                                              << "" << false << false;
        QTest::addRow("%s other user's name", b) << be << "PC-BAYI"
                                                 << "DIGER"
                                                 << "1234" << false << false;
        QTest::addRow("%s lower-case name", b) << be << "PC-BAYI"
                                               << "bayi"
                                               << "1234" << false << false;
        QTest::addRow("%s unknown machine", b) << be << "PC-X"
                                               << "BAYI"
                                               << "1234" << false << false;
        // Right password of an inactive user: the record says AKTIF 0, no token.
        QTest::addRow("%s inactive", b) << be << "PC-PASIF"
                                        << "PASIF"
                                        << "1234" << true << false;
    }
}

void tst_Auth::signInChecksPassword()
{
    QFETCH(QString, backend);
    QFETCH(QString, machine);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QFETCH(bool, token);
    KOLVAR_TEST_DATABASE(t, backend);
    addPeople(t->db());

    MethodRegistry registry;
    registerAuthMethods(registry);
    Database::setInstance(&t->db());
    CallContext call;
    call.peer = kPeer;
    const MethodBody *body = registry.body(findMethod(u"GirisDogrula"));
    QVERIFY(body);
    // The arguments go in the order machine, name, password. The instance is cleared straight away
    // so that a failing check below cannot leave it set.
    CallResult r = (*body)(call, {machine, name, password});
    Database::setInstance(nullptr);
    auto rec = std::dynamic_pointer_cast<TSonucBilgisi>(std::get<std::shared_ptr<TransferObject>>(r.result));
    QVERIFY(rec);
    // The client's own comparison must come out as the server decided.
    const bool clientAccepts = rec->ADI() == name && rec->SIFRE() == password;
    QCOMPARE(clientAccepts, accepted);
    QCOMPARE(!call.newSession.isEmpty(), token);
    // Both fields must be empty on refusal. In the empty-password row, for example, a returned ADI
    // of "BAYI" with an empty SIFRE would satisfy the client's comparison.
    if (!accepted) {
        QVERIFY(rec->SIFRE().isEmpty());
        QVERIFY(rec->ADI().isEmpty());
    }
    if (token) {
        // The session is looked up by the raw token and must belong to the name that signed in.
        const auto s = findSession(t->db(), call.newSession);
        QVERIFY(s);
        QCOMPARE(s->userName, name);
        // Only the hash is stored.
        Query q(t->db(), QStringLiteral("SELECT COUNT(*) FROM oturumlar WHERE token_hash = ?"),
                {call.newSession});
        QCOMPARE(q.scalar().toInt(), 0);
    }
}

// With F as kFirstLockoutSeconds: the limit of failures at time 0 locks the machine for F. At F+1
// that lockout is over, and one more failure locks for 2F, ending at 3F+1. A sign-in at 2F is
// still refused, and one at 3F+2 succeeds and returns the password in the record.
void tst_Auth::throttleRefusesUntilLockoutEnds()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    addPeople(t->db());
    const Database &db = t->db();
    const QString pc = QStringLiteral("PC-BAYI");
    for (int i = 0; i < kFailuresBeforeLockout; ++i)
        QVERIFY(
            server::signIn(db, pc, QStringLiteral("BAYI"), QStringLiteral("yanlis"), kPeer).token.isEmpty());
    // Locked: even the right password is refused unchecked.
    SignInResult refused = server::signIn(db, pc, QStringLiteral("BAYI"), QStringLiteral("1234"), kPeer);
    QVERIFY(refused.token.isEmpty());
    QCOMPARE(refused.lockedSeconds, kFirstLockoutSeconds);
    // A locked answer still reports that the machine exists, but it never carries the password.
    QVERIFY(refused.record->SIFRE().isEmpty());
    QVERIFY(refused.record->Varmi());

    // After the first lockout one more failure locks for twice as long.
    setSignInClockOffsetForTests(kFirstLockoutSeconds + 1);
    QVERIFY(server::signIn(db, pc, QStringLiteral("BAYI"), QStringLiteral("yanlis"), kPeer).token.isEmpty());
    setSignInClockOffsetForTests(2 * kFirstLockoutSeconds);
    QVERIFY(server::signIn(db, pc, QStringLiteral("BAYI"), QStringLiteral("1234"), kPeer).token.isEmpty());
    setSignInClockOffsetForTests(kFirstLockoutSeconds + 1 + 2 * kFirstLockoutSeconds + 1);
    SignInResult ok = server::signIn(db, pc, QStringLiteral("BAYI"), QStringLiteral("1234"), kPeer);
    QVERIFY(!ok.token.isEmpty());
    QCOMPARE(ok.record->SIFRE(), QStringLiteral("1234"));

    // A success clears the machine's count.
    Query q(db, QStringLiteral("SELECT COUNT(*) FROM giris_denemeleri WHERE kapsam = 'm' AND anahtar = ?"),
            {pc});
    // Only the machine-scope rows (kapsam 'm') are checked here. This test does not check the
    // address-scope rows.
    QCOMPARE(q.scalar().toInt(), 0);
}

// The wait is reported in whole minutes, rounded up. With the seventh failure's four-minute (240
// s) lockout, 61 s later 179 s remain and round up to 3. At 120 s later, 120 s remain and give
// exactly 2. At 230 s later, 10 s remain and round up to 1.
void tst_Auth::lockoutNamesTheWait_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("failures");
    QTest::addColumn<qint64>("later"); // seconds after the last failure
    QTest::addColumn<int>("minutes");
    for (const char *b : {"sqlite", "postgresql"}) {
        const QString be = QLatin1String(b);
        QTest::addRow("%s first lockout", b) << be << kFailuresBeforeLockout << qint64(0) << 1;
        // the seventh failure locks for four minutes
        QTest::addRow("%s longer lockout", b) << be << kFailuresBeforeLockout + 2 << qint64(0) << 4;
        QTest::addRow("%s rounded up", b) << be << kFailuresBeforeLockout + 2 << qint64(61) << 3;
        QTest::addRow("%s whole minutes", b) << be << kFailuresBeforeLockout + 2 << qint64(120) << 2;
        QTest::addRow("%s under a minute", b) << be << kFailuresBeforeLockout + 2 << qint64(230) << 1;
    }
}

void tst_Auth::lockoutNamesTheWait()
{
    QFETCH(QString, backend);
    QFETCH(int, failures);
    QFETCH(qint64, later);
    QFETCH(int, minutes);
    KOLVAR_TEST_DATABASE(t, backend);
    addPeople(t->db());
    const QString pc = QStringLiteral("PC-BAYI");
    // Each failure is checked: the next one waits until the lockout is over.
    qint64 now = 0, last = 0;
    // The clock advances by lockoutSeconds(i) after each failure. That is 0 for the first four, so
    // the first five failures all happen at time 0. "last" keeps the time of the final failure,
    // which the lockout runs from.
    for (int i = 1; i <= failures; ++i) {
        setSignInClockOffsetForTests(now);
        SignInResult r = server::signIn(t->db(), pc, QStringLiteral("BAYI"), QStringLiteral("yanlis"), kPeer);
        QCOMPARE(r.lockedSeconds, qint64(0));
        last = now;
        now += lockoutSeconds(i);
    }
    setSignInClockOffsetForTests(last + later);

    MethodRegistry registry;
    registerAuthMethods(registry);
    Database::setInstance(&t->db());
    const MethodBody *body = registry.body(findMethod(u"GirisDogrula"));
    QVERIFY(body);
    // The right and a wrong password get the same answer.
    for (const QString &password : {QStringLiteral("1234"), QStringLiteral("yanlis")}) {
        CallContext call;
        call.peer = kPeer;
        try {
            (*body)(call, {pc, QStringLiteral("BAYI"), password});
            Database::setInstance(nullptr);
            QFAIL("a sign-in during a lockout was answered");
        } catch (const MethodError &e) {
            QCOMPARE(QLatin1String(e.errorClass()), QLatin1String(SignInLockedErrorClass));
            QCOMPARE(e.message(),
                     QStringLiteral("Çok fazla hatalı deneme. Lütfen %1 dakika sonra tekrar deneyin.")
                         .arg(minutes));
        }
        QVERIFY(call.newSession.isEmpty());
    }
    Database::setInstance(nullptr);
}

// Each guess uses a different unknown machine name, GUESS-0 upward, so no machine count builds up
// and only the address count reaches the limit. PC-BAYI with the right password is then refused
// from that address only.
void tst_Auth::throttleCountsPerAddress()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    addPeople(t->db());
    const Database &db = t->db();
    const QHostAddress attacker(QStringLiteral("10.1.2.3"));
    // Guessing machine identifiers from one address locks the address.
    for (int i = 0; i < kFailuresBeforeLockout; ++i)
        server::signIn(db, QStringLiteral("GUESS-%1").arg(i), QStringLiteral("BAYI"), QStringLiteral("1234"),
                       attacker);
    const SignInResult refused = server::signIn(db, QStringLiteral("PC-BAYI"), QStringLiteral("BAYI"),
                                                QStringLiteral("1234"), attacker);
    QVERIFY(refused.token.isEmpty());
    QCOMPARE(refused.lockedSeconds, kFirstLockoutSeconds);
    // The same computer from another address is not affected; an IPv4-mapped
    // IPv6 address counts as the IPv4 address.
    QVERIFY(
        !server::signIn(db, QStringLiteral("PC-BAYI"), QStringLiteral("BAYI"), QStringLiteral("1234"), kPeer)
             .token.isEmpty());
    QVERIFY(server::signIn(db, QStringLiteral("PC-BAYI"), QStringLiteral("BAYI"), QStringLiteral("1234"),
                           QHostAddress(QStringLiteral("::ffff:10.1.2.3")))
                .token.isEmpty());
}

// Sessions are opened directly for users 1, 3 and 4, without going through sign-in.
void tst_Auth::sessionsAndAccountScope()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    addPeople(t->db());
    const Database &db = t->db();
    Database::setInstance(&t->db());

    const QString dealer = openSession(db, 1, QStringLiteral("PC-BAYI"));
    const QString rep = openSession(db, 3, QStringLiteral("PC-TEMSILCI"));
    const QString inactive = openSession(db, 4, QStringLiteral("PC-PASIF"));

    CallContext call;
    // Refused tokens: an empty one, a made-up one, the inactive user's real token, and the
    // dealer's token with one character appended. Each gets the same message.
    for (const QString &bad : {QString(), QStringLiteral("nonsense"), inactive, dealer + QLatin1Char('0')}) {
        call.session = bad;
        try {
            requireSession(call);
            QFAIL("a call without a valid session got through");
        } catch (const MethodError &e) {
            QCOMPARE(e.message(), QStringLiteral("Oturum bulunamadı"));
        }
    }
    call.session = dealer;
    const Session d = requireSession(call);
    // The dealer session carries account 1 and may act only for it. Account 0 and unknown account
    // numbers are refused as well.
    QCOMPARE(d.carino, 1);
    QVERIFY(mayActFor(d, 1));
    QVERIFY(!mayActFor(d, 2));
    QVERIFY(!mayActFor(d, 999));
    QVERIFY(!mayActFor(d, 0));

    call.session = rep;
    const Session r = requireSession(call);
    QVERIFY(r.isRepresentative());
    // Account 1 has satici_no 7, the same dealer as the representative. Account 2 has no dealer.
    QVERIFY(mayActFor(r, 1));  // served by representative 7
    QVERIFY(!mayActFor(r, 2)); // not served
    QVERIFY(!mayActFor(r, 0));

    // The scope condition admits exactly the same accounts.
    for (const Session &s : {d, r}) {
        Query q(db, QStringLiteral("SELECT carino FROM cariler WHERE ") +
                        accountScope(s, QStringLiteral("carino")) + QStringLiteral(" ORDER BY carino"));
        q.exec();
        QList<qint64> seen;
        while (q.next())
            seen << q.value(0).toLongLong();
        QCOMPARE(seen, QList<qint64>{1});
    }

    // Expired sessions are refused.
    Query(db, QStringLiteral("UPDATE oturumlar SET son_kullanma = 1 WHERE token_hash = ?"),
          {tokenHash(dealer)});
    QVERIFY(!findSession(db, dealer));
    // Closing a session makes its token unusable for findSession straight away.
    closeSession(db, rep);
    QVERIFY(!findSession(db, rep));
    Database::setInstance(nullptr);
}

// KayanYaziGetir gets a counting body and EchoString an echoing body. installSessionGuard is
// called after those bodies are set. Without a session, every non-public catalogue method must
// have a body that throws "Oturum bulunamadı".
void tst_Auth::guardAnswersWithoutSession()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    addPeople(t->db());
    Database::setInstance(&t->db());
    MethodRegistry registry;
    registerAuthMethods(registry);
    int ran = 0;
    registry.set("KayanYaziGetir", [&ran](CallContext &, const QList<WireValue> &) {
        ++ran;
        return CallResult{{}, QStringLiteral("yazi")};
    });
    registry.set("EchoString", [](CallContext &, const QList<WireValue> &in) {
        return CallResult{{}, in.value(0)};
    });
    installSessionGuard(registry);

    CallContext anonymous;
    // Every non-public method answers "Oturum bulunamadı" without a session,
    // whether or not it has a body.
    int guarded = 0;
    for (const MethodDef &m : methodCatalogue()) {
        const MethodBody *body = registry.body(&m);
        if (isPublicMethod(m))
            continue;
        QVERIFY2(body, m.name);
        try {
            (*body)(anonymous, {});
            QFAIL(m.name);
        } catch (const MethodError &e) {
            QCOMPARE(e.message(), QStringLiteral("Oturum bulunamadı"));
        }
        ++guarded;
    }
    // Exactly four catalogue methods are public and skipped. Because ran is still 0, the guard
    // refused before the counting body could run.
    QCOMPARE(guarded, int(methodCatalogue().size()) - 4);
    QCOMPARE(ran, 0);
    // EchoString answers an anonymous caller and returns its first argument unchanged.
    CallResult echo = (*registry.body(findMethod(u"EchoString")))(anonymous, {QStringLiteral("x")});
    QCOMPARE(std::get<QString>(echo.result), QStringLiteral("x"));

    CallContext signedIn;
    // A session for user 2 passes the guard, so the counting body runs exactly once.
    signedIn.session = openSession(t->db(), 2, QStringLiteral("PC-DIGER"));
    CallResult r = (*registry.body(findMethod(u"KayanYaziGetir")))(signedIn, {});
    QCOMPARE(std::get<QString>(r.result), QStringLiteral("yazi"));
    QCOMPARE(ran, 1);
    Database::setInstance(nullptr);
}

QTEST_GUILESS_MAIN(tst_Auth)
#include "tst_auth.moc"
