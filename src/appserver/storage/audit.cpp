/*
 * Writes and reads the denetim table. The two writers differ only in how they name the actor:
 * denetimKaydet looks the user's name up by number at write time, while denetimKaydetAdla stores
 * the name as given with user 0. denetimKayitlari filters on that stored name. Every row is
 * stamped with the current clock time in seconds.
 */
#include "audit.h"

#include "database.h"

#include <QDateTime>

namespace kolvar::server {

void denetimKaydet(const Database &db, qint64 kullanici, qint64 carino, const QString &islem,
                   const QString &ayrinti)
{
    // The user's name is kept as it was: a later rename or removal must not
    // rewrite who did it.
    Query(db,
          QStringLiteral(
              "INSERT INTO denetim (zaman, kullanici, kullanici_adi, carino, islem, ayrinti) "
              "VALUES (?, ?, COALESCE((SELECT adi FROM kullanicilar WHERE sirano = ?), ''), ?, ?, ?)"),
          {QDateTime::currentSecsSinceEpoch(), kullanici, kullanici, carino, islem, ayrinti});
}

void denetimKaydetAdla(const Database &db, const QString &kullaniciAdi, qint64 carino, const QString &islem,
                       const QString &ayrinti)
{
    Query(db,
          QStringLiteral("INSERT INTO denetim (zaman, kullanici, kullanici_adi, carino, islem, ayrinti) "
                         "VALUES (?, 0, ?, ?, ?, ?)"),
          {QDateTime::currentSecsSinceEpoch(), kullaniciAdi, carino, islem, ayrinti});
}

QList<DenetimKaydi> denetimKayitlari(const Database &db, const QString &kullanici, qint64 carino,
                                     qint64 baslangic)
{
    // LEFT JOIN keeps rows whose carino matches no account, giving them an empty carikod.
    QString sql =
        QStringLiteral("SELECT d.zaman, d.kullanici_adi, d.carino, COALESCE(c.carikod, ''), d.islem, "
                       "d.ayrinti FROM denetim d LEFT JOIN cariler c ON c.carino = d.carino "
                       "WHERE d.zaman >= ?");
    QVariantList baglar{baslangic};
    // Each filter appends its clause and its bind together, so the "?" order and the bind order
    // stay in step.
    if (!kullanici.isEmpty()) {
        sql += QStringLiteral(" AND d.kullanici_adi = ?");
        baglar << kullanici;
    }
    if (carino > 0) {
        sql += QStringLiteral(" AND d.carino = ?");
        baglar << carino;
    }
    // sirano breaks ties between rows written in the same second and keeps them in write order.
    Query q(db, sql + QStringLiteral(" ORDER BY d.zaman, d.sirano"));
    for (const QVariant &v : std::as_const(baglar))
        q.bind(v);
    q.exec();
    QList<DenetimKaydi> out;
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toLongLong(),
                    q.value(3).toString(), q.value(4).toString(), q.value(5).toString()});
    return out;
}

} // namespace kolvar::server
