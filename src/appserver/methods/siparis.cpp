/*
 * Turns an account's selected basket lines into one order inside a single transaction, and uses
 * the islem_anahtarlari table to recognise repeated calls. With a client key, the key row is
 * claimed first with result '0' and overwritten with the order number at the end, so a repeat
 * reads either that number or '0'. Without a client key, the key row is written only when an order
 * is made. A repeat is then recognised when the basket has nothing selected and the key was stored
 * within the last day.
 */
#include "siparis.h"

#include "session.h"
#include "yontemdestek.h"

#include <storage/database.h>

#include <QCryptographicHash>
#include <QDateTime>

namespace kolvar::server {

namespace {

// A repeated call is recognised for this long after the first one.
constexpr qint64 kTekrarSuresi = 24 * 3600;

} // namespace

bool siparisKaydet(const Database &db, const Session &s, qint64 carino, int teslim, int kargo,
                   const QString &aciklama, int kargoyeni, const SiparisAnahtari &cagri)
{
    const QString &anahtar = cagri.deger;
    // These checks run before the transaction. A refused account, an unknown delivery or cargo
    // type, or a cargo that is not of the chosen type each answer false without writing anything.
    if (!mayActFor(db, s, carino))
        return false;
    if (!Query(db, QStringLiteral("SELECT 1 FROM teslim_cinsleri WHERE id = ?"), {teslim}).next() ||
        !Query(db, QStringLiteral("SELECT 1 FROM kargo_cinsleri WHERE id = ?"), {kargo}).next() ||
        !Query(db, QStringLiteral("SELECT 1 FROM kargolar WHERE id = ? AND cins = ?"), {kargoyeni, kargo})
             .next())
        return false;

    // One timestamp serves as the key's creation time and as the end of the day-long repeat
    // window.
    const qint64 simdi = QDateTime::currentSecsSinceEpoch();
    Transaction tx(db);
    if (cagri.istemcinin) {
        // The key is claimed before anything else: a repeat, also one that
        // arrives while the first is still running, waits here for the first
        // and then answers its result.
        Query al(
            db,
            QStringLiteral("INSERT INTO islem_anahtarlari (anahtar, olusturma, sonuc) VALUES (?, ?, '0') "
                           "ON CONFLICT (anahtar) DO NOTHING"),
            {anahtar, simdi});
        // Zero rows means another call already holds the key. Its stored result is '0' while that
        // call runs or when it found nothing, and the order number once it made one, so only the
        // latter answers true.
        if (al.numRowsAffected() == 0) {
            Query onceki(db, QStringLiteral("SELECT sonuc FROM islem_anahtarlari WHERE anahtar = ?"),
                         {anahtar});
            return onceki.next() && onceki.value(0).toString().toLongLong() > 0;
        }
    }
    // The selected lines are read with the dialect's forUpdate suffix so a concurrent call cannot
    // take the same lines. Their sirano list decides exactly what is copied and deleted below.
    Query secili(db,
                 QStringLiteral("SELECT sirano FROM sepet WHERE carino = ? AND sec = 1 ORDER BY sirano") +
                     db.dialect().forUpdate(),
                 {carino});
    QList<qint64> siranolar;
    while (secili.next())
        siranolar << secili.value(0).toLongLong();
    if (siranolar.isEmpty()) {
        if (cagri.istemcinin) {
            // The open select is finished before the commit, for the same reason as the insert
            // below.
            secili.raw().finish();
            tx.commit(); // the claimed key answers false from now on
            return false;
        }
        // Nothing selected: either there never was, or this call already
        // went through and took the lines with it.
        Query onceki(
            db, QStringLiteral("SELECT sonuc FROM islem_anahtarlari WHERE anahtar = ? AND olusturma >= ?"),
            {anahtar, simdi - kTekrarSuresi});
        return onceki.next() && onceki.value(0).toString().toLongLong() > 0;
    }

    QByteArray ozet = anahtar.toUtf8();
    for (qint64 n : siranolar)
        ozet += ',' + QByteArray::number(n);
    const QString idem =
        QString::fromLatin1(QCryptographicHash::hash(ozet, QCryptographicHash::Sha256).toHex());
    Query ins(
        db,
        QStringLiteral(
            "INSERT INTO siparisler (carino, verenid, tarih, saat, durum, teslimid, kargoid, "
            "kargoyeni, aciklama, verilistarihi, idem_anahtar) VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, ?, "
            "?) RETURNING idno"),
        {carino, s.user, todayText(), timeText(), teslim, kargo, kargoyeni, aciklama, todayText(), idem});
    if (!ins.next())
        throw StorageError(QStringLiteral("order number not returned"));
    const qint64 idno = ins.value(0).toLongLong();
    ins.raw().finish(); // SQLite refuses to commit while a statement is open
    secili.raw().finish();

    // One placeholder per taken line: three lines give "?,?,?". The same text serves both the copy
    // and the delete, so both touch the same lines.
    QString yer = QStringLiteral("?");
    for (int i = 1; i < siranolar.size(); ++i)
        yer += QStringLiteral(",?");
    // Each line's birimfiyat fills both birimfiyat and ilkfiyat, and its basket sirano is kept as
    // sepet_sirano.
    Query satir(
        db, QStringLiteral("INSERT INTO siparis_satirlari (idno, carino, stokno, barkod, stokadi, miktar, "
                           "birimfiyat, ilkfiyat, kdv, indirimorani1, indirimorani2, indirimorani3, "
                           "indirimorani4, kampanya, verenid, aciklama, sepet_sirano, kur, kurtl) "
                           "SELECT ?, carino, stokno, barkod, stokadi, miktar, birimfiyat, birimfiyat, kdv, "
                           "indirimorani1, indirimorani2, indirimorani3, indirimorani4, kampanya, verenid, "
                           "aciklama, sirano, kur, kurtl FROM sepet WHERE carino = ? AND sirano IN (%1) "
                           "ORDER BY sirano")
                .arg(yer));
    // Binds follow the placeholders' order: the order number, the account, then each sirano.
    satir.bind(idno).bind(carino);
    for (qint64 n : siranolar)
        satir.bind(n);
    satir.exec();
    Query sil(db, QStringLiteral("DELETE FROM sepet WHERE carino = ? AND sirano IN (%1)").arg(yer));
    sil.bind(carino);
    for (qint64 n : siranolar)
        sil.bind(n);
    sil.exec();
    // The key now records the order number. The upsert also overwrites a claimed '0' and restarts
    // the day-long window from this call.
    Query(db,
          QStringLiteral(
              "INSERT INTO islem_anahtarlari (anahtar, olusturma, sonuc) VALUES (?, ?, ?) "
              "ON CONFLICT (anahtar) DO UPDATE SET olusturma = excluded.olusturma, sonuc = excluded.sonuc"),
          {anahtar, simdi, QString::number(idno)});
    // On the success path nothing is committed before this point, so the order, its lines, the
    // basket deletion and the key land together.
    tx.commit();
    return true;
}

} // namespace kolvar::server
