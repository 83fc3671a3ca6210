#include "users.h"

#include "database.h"

namespace kolvar::server {

void insertSession(const Database &db, const QString &hash, qint64 user, const QString &machineId, qint64 now,
                   qint64 expires)
{
    Transaction tx(db);
    // Expired sessions are swept by the sign-ins that create new ones.
    Query(db, QStringLiteral("DELETE FROM oturumlar WHERE son_kullanma < ?"), {now});
    Query(
        db,
        QStringLiteral("INSERT INTO oturumlar (token_hash, kullanici, bilgisayarid, olusturma, son_kullanma) "
                       "VALUES (?, ?, ?, ?, ?)"),
        {hash, user, machineId, now, expires});
    tx.commit();
}

std::optional<std::pair<Session, qint64>> storedSession(const Database &db, const QString &hash)
{
    Query q(db,
            QStringLiteral("SELECT k.sirano, k.adi, k.musteri_tipi, COALESCE(k.carino, 0), "
                           "COALESCE(k.satici_no, 0), o.bilgisayarid, o.son_kullanma "
                           "FROM oturumlar o JOIN kullanicilar k ON k.sirano = o.kullanici "
                           "WHERE o.token_hash = ? AND k.aktif = 1"),
            {hash});
    if (!q.next())
        return std::nullopt;
    Session s;
    s.user = q.value(0).toLongLong();
    s.userName = q.value(1).toString();
    s.musteriTipi = q.value(2).toInt();
    s.carino = q.value(3).toLongLong();
    s.saticiNo = q.value(4).toLongLong();
    s.machineId = q.value(5).toString();
    const qint64 expires = q.value(6).toLongLong();
    // An open SELECT keeps SQLite's read snapshot; a following UPDATE would
    // then fail at once with "database is locked" instead of waiting.
    q.raw().finish();
    return std::make_pair(s, expires);
}

void extendSession(const Database &db, const QString &hash, qint64 expires)
{
    Query(db, QStringLiteral("UPDATE oturumlar SET son_kullanma = ? WHERE token_hash = ?"), {expires, hash});
}

void deleteSession(const Database &db, const QString &hash)
{
    Query(db, QStringLiteral("DELETE FROM oturumlar WHERE token_hash = ?"), {hash});
}

bool mayActFor(const Database &db, const Session &session, qint64 carino)
{
    if (carino <= 0)
        return false;
    if (carino == session.carino)
        return true;
    if (session.servesAllAccounts())
        return Query(db, QStringLiteral("SELECT 1 FROM cariler WHERE carino = ?"), {carino}).next();
    if (!session.isRepresentative() || session.saticiNo <= 0)
        return false;
    Query q(db, QStringLiteral("SELECT 1 FROM cariler WHERE carino = ? AND satici_no = ?"),
            {carino, session.saticiNo});
    return q.next();
}

QString accountScope(const Session &session, const QString &column)
{
    // Every account column references cariler, whose numbers start at 1.
    if (session.servesAllAccounts())
        return QStringLiteral("%1 > 0").arg(column);
    if (session.isRepresentative() && session.saticiNo > 0) {
        return QStringLiteral("(%1 = %2 OR %1 IN (SELECT carino FROM cariler WHERE satici_no = %3))")
            .arg(column)
            .arg(session.carino)
            .arg(session.saticiNo);
    }
    if (session.carino > 0)
        return QStringLiteral("%1 = %2").arg(column).arg(session.carino);
    return QStringLiteral("1 = 0");
}

} // namespace kolvar::server
