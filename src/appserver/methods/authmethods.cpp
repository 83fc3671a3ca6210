/*
 * Handles sign-in for the B2B client. It looks up the user registered for a computer, checks the
 * typed name and password, throttles repeated failures per computer and per address, and opens a
 * session on success. signIn does the core work, machineRecord fills the result record, and the
 * throttle helpers keep failure counts through the storage layer. registerAuthMethods exposes
 * BuyukGetir and GirisDogrula on the method registry. A shared clock offset lets tests move the
 * throttle's idea of now.
 */
#include "authmethods.h"

#include "authpassword.h"
#include "methodregistry.h"
#include "session.h"
#include "yontemdestek.h"

#include <storage/database.h>
#include <storage/settings.h>
#include <storage/signinattempts.h>
#include <storage/users.h>
#include <wire/message.h>

#include <QAtomicInteger>
#include <QDateTime>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAuth, "kolvar.auth", QtInfoMsg)

namespace kolvar::server {

namespace {

// Seconds added to the wall clock for every throttle time; only setSignInClockOffsetForTests sets
// it.
QAtomicInteger<qint64> g_clockOffset{0};

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch() + g_clockOffset.loadRelaxed();
}

QString addressKey(const QHostAddress &peer)
{
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString();
    return peer.toString();
}

// ---- sign-in throttle. kapsam 'm': machine identifier, 'a': address.

// Seconds until the scope's lockout ends; 0 when it is not locked.
qint64 lockRemaining(const Database &db, const QString &scope, const QString &key, qint64 now)
{
    // A lockout already over gives a negative difference, which is clamped to 0.
    return qMax<qint64>(0, lockedUntil(db, scope, key) - now);
}

void recordFailure(const Database &db, const QString &scope, const QString &key, qint64 now)
{
    // When no row can be had for update, the failure is not recorded.
    std::optional<SignInAttempts> a = attemptsForUpdate(db, scope, key, now);
    if (!a)
        return;
    // A quiet quarter of an hour, counted from the window's start and from
    // the end of the last lockout, forgets the earlier failures.
    if (now - a->windowStart > kFailureWindowSeconds && now >= a->lockedUntil + kFailureWindowSeconds) {
        a->failures = 0;
        a->windowStart = now;
    }
    ++a->failures;
    const qint64 lock = lockoutSeconds(a->failures);
    // Below the lockout threshold, the lock is reset to 0 rather than left at an earlier value.
    a->lockedUntil = lock > 0 ? now + lock : qint64(0);
    saveAttempts(db, scope, key, *a);
}

} // namespace

qint64 lockoutSeconds(int failures)
{
    if (failures < kFailuresBeforeLockout)
        return 0;
    // At the threshold the lock is kFirstLockoutSeconds, and each further failure doubles it up to
    // kLongestLockoutSeconds. From 20 doublings on, the cap is returned before any shift, which
    // keeps the shift in range.
    const int doublings = failures - kFailuresBeforeLockout;
    if (doublings >= 20)
        return kLongestLockoutSeconds;
    return qMin(kFirstLockoutSeconds << doublings, kLongestLockoutSeconds);
}

QString lockoutMessage(qint64 secondsLeft)
{
    // Rounds up to whole minutes, at least one: 61 s shows 2, and 0 s shows 1.
    const qint64 minutes = qMax<qint64>(1, (secondsLeft + 59) / 60);
    return QStringLiteral("Çok fazla hatalı deneme. Lütfen %1 dakika sonra tekrar deneyin.").arg(minutes);
}

void setSignInClockOffsetForTests(qint64 seconds)
{
    g_clockOffset.storeRelaxed(seconds);
}

std::shared_ptr<TSonucBilgisi> machineRecord(const Database &db, const QString &machineId, qint64 *user)
{
    auto record = std::make_shared<TSonucBilgisi>();
    record->setBILGISAYARID(machineId);
    record->setVersion(duyurulanSurum(db));
    if (user)
        *user = 0;
    const std::optional<MachineUser> m = machineUser(db, machineId);
    // An unknown computer gets a record with only its id and the announced version.
    if (!m)
        return record;
    record->setVarmi(true);
    record->setSirano(int(m->user));
    record->setADI(m->name);
    record->setMusteriTipi(m->musteriTipi);
    record->setAKTIF(m->aktif);
    record->setKullanicimail(m->mail);
    record->setCARINO(int(m->carino));
    record->setcarikod(m->carikod);
    record->setCariAdi(m->cariAdi);
    record->setSaticiNo(int(m->saticiNo));
    record->setSaticiAdi(m->saticiAdi);
    record->setSaticiMail(m->saticiMail);
    record->setSaticiTelefon(m->saticiTelefon);
    if (user)
        *user = m->user;
    return record;
}

SignInResult signIn(const Database &db, const QString &machineId, const QString &name,
                    const QString &password, const QHostAddress &peer)
{
    const qint64 now = nowSeconds();
    const QString address = addressKey(peer);
    qint64 user = 0;
    SignInResult result;
    result.record = machineRecord(db, machineId, &user);
    // Only a successful check may show the name back: an empty typed
    // password must never compare equal to an emptied record.
    result.record->setADI(QString());
    result.record->setSIFRE(QString());

    // The longer of the two lockouts counts. While either one runs, the password is not checked
    // and no further failure is recorded.
    result.lockedSeconds = qMax(lockRemaining(db, QStringLiteral("m"), machineId, now),
                                lockRemaining(db, QStringLiteral("a"), address, now));
    if (result.lockedSeconds > 0) {
        qCWarning(lcAuth).noquote() << "sign-in refused: computer" << machineId << "or address" << address
                                    << "locked for" << result.lockedSeconds << "s";
        return result;
    }

    QString storedName;
    QString storedHash;
    int active = 0;
    if (user > 0) {
        if (const std::optional<UserCredentials> c = userCredentials(db, user)) {
            storedName = c->name;
            storedHash = c->passwordHash;
            active = c->aktif;
        }
    }
    // The hash is checked even when the name is wrong, so both failures
    // take the same time.
    const bool passwordOk = !password.isEmpty() && verifyPassword(password, storedHash);
    // Name and password must both be non-empty and match the user registered for this computer;
    // the name of any other user fails.
    const bool ok = user > 0 && !name.isEmpty() && name == storedName && passwordOk;

    // The failure counts of both scopes are committed together, as are the clearing and the
    // sign-in record on success.
    Transaction tx(db);
    if (!ok) {
        // The typed name may be a password typed into the wrong field: only
        // the registered user is named.
        qCWarning(lcAuth).noquote()
            << QStringLiteral("sign-in failed: wrong name or password on computer %1 (registered user "
                              "%2) from %3")
                   .arg(machineId, storedName.isEmpty() ? QStringLiteral("none") : storedName, address);
        recordFailure(db, QStringLiteral("m"), machineId, now);
        recordFailure(db, QStringLiteral("a"), address, now);
        tx.commit();
        return result;
    }
    // Success clears only the computer scope; the address scope keeps its failure count.
    clearAttempts(db, QStringLiteral("m"), machineId);
    if (active == 1)
        recordMachineSignIn(db, machineId, now, address);
    tx.commit();

    result.record->setADI(name);
    result.record->setSIFRE(password);
    // An inactive user passes the check and gets name and password back, but no session is opened,
    // so the token stays empty.
    if (active == 1)
        result.token = openSession(db, user, machineId);
    if (result.token.isEmpty())
        qCWarning(lcAuth).noquote() << "sign-in refused: user" << name << "on computer" << machineId
                                    << "is inactive";
    else
        qCInfo(lcAuth).noquote() << "signed in:" << name << "on computer" << machineId << "from" << address;
    return result;
}

void registerAuthMethods(MethodRegistry &registry)
{
    registry.set("BuyukGetir", [](CallContext &call, const QList<WireValue> &inputs) {
        const Database *db = Database::instance();
        if (!db)
            throw MethodError(QStringLiteral("no database"));
        // Unlike the record from signIn, this one keeps the registered name.
        std::shared_ptr<TSonucBilgisi> record = machineRecord(*db, Girdiler(call, inputs).metin("idsi"));
        CallResult r;
        r.result = std::shared_ptr<TransferObject>(record);
        return r;
    });
    registry.set("GirisDogrula", [](CallContext &call, const QList<WireValue> &inputs) {
        const Database *db = Database::instance();
        if (!db)
            throw MethodError(QStringLiteral("no database"));
        const Girdiler g(call, inputs);
        SignInResult s = signIn(*db, g.metin("idsi"), g.metin("adi"), g.metin("sifre"), call.peer);
        // A lockout becomes a MethodError of class SignInLockedErrorClass that carries the minutes
        // left.
        if (s.lockedSeconds > 0)
            throw MethodError(lockoutMessage(s.lockedSeconds), SignInLockedErrorClass);
        // The token is empty for an inactive user; newSession is set either way.
        call.newSession = s.token;
        CallResult r;
        r.result = std::shared_ptr<TransferObject>(s.record);
        return r;
    });
}

} // namespace kolvar::server
