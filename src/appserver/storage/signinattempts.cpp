/*
 * Keeps one giris_denemeleri row per (kapsam, anahtar) holding a failure count, a window start and
 * a lockout end. A caller updating counters calls attemptsForUpdate inside a transaction, changes
 * the returned SignInAttempts and writes them back with saveAttempts. lockedUntil and
 * countedScopes only read, and clearAttempts deletes the row.
 */
#include "signinattempts.h"

#include "database.h"
#include "dialect.h"

namespace kolvar::server {

qint64 lockedUntil(const Database &db, const QString &scope, const QString &key)
{
    Query q(db, QStringLiteral("SELECT kilit_bitis FROM giris_denemeleri WHERE kapsam = ? AND anahtar = ?"),
            {scope, key});
    // No row gives 0; a stored end is returned even when already past, so comparing it with the
    // current time is the caller's job.
    return q.next() ? q.value(0).toLongLong() : 0;
}

std::optional<SignInAttempts> attemptsForUpdate(const Database &db, const QString &scope, const QString &key,
                                                qint64 now)
{
    // DO NOTHING leaves an existing row's counters alone, so only a first sight starts at zero
    // failures with its window at `now`.
    Query(db,
          QStringLiteral(
              "INSERT INTO giris_denemeleri (kapsam, anahtar, hata_sayisi, pencere_basi, kilit_bitis) "
              "VALUES (?, ?, 0, ?, 0) ON CONFLICT (kapsam, anahtar) DO NOTHING"),
          {scope, key, now});
    // The dialect's forUpdate suffix is appended so the row stays locked until the transaction
    // ends, where the database supports that.
    Query q(db,
            QStringLiteral("SELECT hata_sayisi, pencere_basi, kilit_bitis FROM giris_denemeleri "
                           "WHERE kapsam = ? AND anahtar = ?") +
                db.dialect().forUpdate(),
            {scope, key});
    if (!q.next())
        return std::nullopt;
    return SignInAttempts{q.value(0).toInt(), q.value(1).toLongLong(), q.value(2).toLongLong()};
}

void saveAttempts(const Database &db, const QString &scope, const QString &key, const SignInAttempts &a)
{
    // Changes nothing when the row is missing, so it relies on attemptsForUpdate having created it
    // earlier in the same transaction.
    Query(db,
          QStringLiteral("UPDATE giris_denemeleri SET hata_sayisi = ?, pencere_basi = ?, kilit_bitis = ? "
                         "WHERE kapsam = ? AND anahtar = ?"),
          {a.failures, a.windowStart, a.lockedUntil, scope, key});
}

bool clearAttempts(const Database &db, const QString &scope, const QString &key)
{
    // A deleted row means the next attemptsForUpdate starts the scope afresh.
    return Query(db, QStringLiteral("DELETE FROM giris_denemeleri WHERE kapsam = ? AND anahtar = ?"),
                 {scope, key})
               .numRowsAffected() > 0;
}

QList<CountedScope> countedScopes(const Database &db)
{
    // A lockout that has already ended still counts here, since kilit_bitis is only tested against
    // 0; the ORDER BY puts the latest lockout first and unlocked rows (kilit_bitis 0) last.
    Query q(db, QStringLiteral("SELECT kapsam, anahtar, hata_sayisi, pencere_basi, kilit_bitis FROM "
                               "giris_denemeleri WHERE hata_sayisi > 0 OR kilit_bitis > 0 "
                               "ORDER BY kilit_bitis DESC, kapsam, anahtar"));
    q.exec();
    QList<CountedScope> list;
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toString(),
                     SignInAttempts{q.value(2).toInt(), q.value(3).toLongLong(), q.value(4).toLongLong()}});
    return list;
}

} // namespace kolvar::server
