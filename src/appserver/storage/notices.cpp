/*
 * Reads and writes what the server shows users unasked: the ticker text in the ayarlar table, the
 * numbered banner slots, the announcements (duyurular) and the opening adverts
 * (acilis_reklamlari). It also computes the tab-caption counts and the account figures taken from
 * the ekstre table. ekranlar is the shared reader for announcement and advert rows, tablo maps a
 * notice kind to its table, and sayi reads a single count. Each "delete and report whether it
 * existed" operation, and each advert insert, runs its read and its write in one transaction.
 */
#include "notices.h"

#include "database.h"
#include "stocks.h"
#include "users.h"

#include <pricing/fiyat.h>

#include <algorithm>

namespace kolvar::server {

namespace {

// Reads columns by position: callers must select sirano, resim, baslik and arama in that order.
QList<Ekran> ekranlar(Query &q)
{
    QList<Ekran> out;
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toByteArray(), q.value(2).toString(),
                    q.value(3).toString()});
    return out;
}

// Only "reklam" selects the advert table. Every other value, including an unknown kind, falls
// through to duyurular.
const QString &tablo(const QString &tur)
{
    static const QString duyuru = QStringLiteral("duyurular");
    static const QString reklam = QStringLiteral("acilis_reklamlari");
    return tur == QLatin1String("reklam") ? reklam : duyuru;
}

// Returns the first column of the result as a 64-bit integer; it is used for COUNT and MAX-based
// queries.
qint64 sayi(const Database &db, const QString &sql, std::initializer_list<QVariant> binds = {})
{
    return Query(db, sql, binds).scalar(0).toLongLong();
}

} // namespace

QString kayanYazi(const Database &db)
{
    Query q(db, QStringLiteral("SELECT deger FROM ayarlar WHERE anahtar = 'kayanyazi'"));
    q.exec();
    return q.next() ? q.value(0).toString() : QString();
}

// This is an upsert on the key, so a later call replaces the text rather than adding a second
// setting row.
void setKayanYazi(const Database &db, const QString &metin)
{
    Query(db,
          QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES ('kayanyazi', ?) "
                         "ON CONFLICT (anahtar) DO UPDATE SET deger = excluded.deger"),
          {metin});
}

QByteArray banner(const Database &db, int no)
{
    Query q(db, QStringLiteral("SELECT resim FROM bannerlar WHERE no = ?"), {no});
    return q.next() ? q.value(0).toByteArray() : QByteArray();
}

void setBanner(const Database &db, int no, const QString &tur, const QByteArray &resim)
{
    Query(db,
          QStringLiteral("INSERT INTO bannerlar (no, tur, resim) VALUES (?, ?, ?) "
                         "ON CONFLICT (no) DO UPDATE SET tur = excluded.tur, resim = excluded.resim"),
          {no, tur, resim});
}

// The existence check and the delete share one transaction, so the returned flag describes the row
// the delete actually acted on.
bool clearBanner(const Database &db, int no)
{
    Transaction tx(db);
    const bool vardi = Query(db, QStringLiteral("SELECT 1 FROM bannerlar WHERE no = ?"), {no}).next();
    Query(db, QStringLiteral("DELETE FROM bannerlar WHERE no = ?"), {no});
    tx.commit();
    return vardi;
}

// Announcements with the same date are ordered by sirano, with the higher number first.
QList<Ekran> duyurular(const Database &db)
{
    Query q(db, QStringLiteral("SELECT sirano, resim, baslik, arama FROM duyurular WHERE aktif = 1 "
                               "ORDER BY tarih DESC, sirano DESC"));
    q.exec();
    return ekranlar(q);
}

Table duyuruTablosu(const Database &db)
{
    Table t({{QStringLiteral("SIRANO"), ColumnType::Int32},
             {QStringLiteral("TARIH"), ColumnType::Date},
             {QStringLiteral("BASLIK"), ColumnType::String, 100},
             {QStringLiteral("DUYURU"), ColumnType::String},
             {QStringLiteral("ARAMA"), ColumnType::String, 100},
             {QStringLiteral("RESIM"), ColumnType::Blob}});
    Query q(db, QStringLiteral("SELECT sirano, tarih, baslik, duyuru, arama, resim FROM duyurular "
                               "WHERE aktif = 1 ORDER BY tarih DESC, sirano DESC"));
    q.exec();
    while (q.next()) {
        const int row = t.appendRow();
        t.setInteger(row, 0, q.value(0).toLongLong());
        // Only the first 10 characters are parsed, as an ISO date. If they do not parse, the TARIH
        // cell is left unset rather than written as an invalid date.
        const QDate tarih = QDate::fromString(q.value(1).toString().left(10), Qt::ISODate);
        if (tarih.isValid())
            t.setDate(row, 1, tarih);
        t.setString(row, 2, q.value(2).toString());
        t.setString(row, 3, q.value(3).toString());
        t.setString(row, 4, q.value(4).toString());
        // A NULL picture leaves the RESIM cell unset.
        if (!q.value(5).isNull())
            t.setBlob(row, 5, q.value(5).toByteArray());
    }
    return t;
}

qint64 acilisReklamAdedi(const Database &db)
{
    return sayi(db, QStringLiteral("SELECT COUNT(*) FROM acilis_reklamlari WHERE aktif = 1"));
}

// A negative index returns nothing without running a query. Otherwise OFFSET skips `sira` rows:
// for example, sira 2 gives the third active advert in (sira, sirano) order, and an index past the
// last one gives an empty list and therefore nullopt.
std::optional<Ekran> acilisReklami(const Database &db, qint64 sira)
{
    if (sira < 0)
        return std::nullopt;
    Query q(db,
            QStringLiteral("SELECT sirano, resim, baslik, arama FROM acilis_reklamlari WHERE aktif = 1 "
                           "ORDER BY sira, sirano LIMIT 1 OFFSET ?"),
            {sira});
    const QList<Ekran> e = ekranlar(q);
    if (e.isEmpty())
        return std::nullopt;
    return e.first();
}

// Lists both kinds, announcements first and then adverts, including inactive ones. The picture is
// reported only by its size in bytes.
QList<Bildirim> bildirimler(const Database &db)
{
    QList<Bildirim> out;
    for (const QString &tur : {QStringLiteral("duyuru"), QStringLiteral("reklam")}) {
        Query q(db, QStringLiteral("SELECT sirano, baslik, arama, resim, aktif FROM %1 ORDER BY %2")
                        .arg(tablo(tur), tur == QLatin1String("reklam") ? QStringLiteral("sira, sirano")
                                                                        : QStringLiteral("sirano")));
        q.exec();
        while (q.next())
            out.append({tur, q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                        q.value(3).toByteArray().size(), q.value(4).toInt() != 0});
    }
    return out;
}

qint64 bildirimEkle(const Database &db, const QString &tur, const QString &baslik, const QByteArray &resim,
                    const QString &hedef)
{
    // No target is an empty one: a null string would bind as SQL NULL.
    const QString arama = hedef.isNull() ? QStringLiteral("") : hedef;
    // The next showing position is one more than the current maximum, or 1 when the table is
    // empty. It is read and inserted in one transaction, so two adds in a row get 1 and then 2.
    if (tur == QLatin1String("reklam")) {
        Transaction tx(db);
        const qint64 sira =
            sayi(db, QStringLiteral("SELECT COALESCE(MAX(sira), 0) + 1 FROM acilis_reklamlari"));
        const qint64 sirano =
            Query(db,
                  QStringLiteral("INSERT INTO acilis_reklamlari (sira, baslik, arama, resim) "
                                 "VALUES (?, ?, ?, ?) RETURNING sirano"),
                  {sira, baslik, arama, resim})
                .scalar()
                .toLongLong();
        tx.commit();
        return sirano;
    }
    // An announcement carries today's date, which sets its place in the newest-first lists.
    return Query(db,
                 QStringLiteral("INSERT INTO duyurular (baslik, arama, resim, tarih) VALUES (?, ?, ?, ?) "
                                "RETURNING sirano"),
                 {baslik, arama, resim, todayText()})
        .scalar()
        .toLongLong();
}

// Uses the same check-then-delete transaction as clearBanner, on the table chosen by tablo.
bool bildirimSil(const Database &db, const QString &tur, qint64 sirano)
{
    Transaction tx(db);
    const bool vardi =
        Query(db, QStringLiteral("SELECT 1 FROM %1 WHERE sirano = ?").arg(tablo(tur)), {sirano}).next();
    Query(db, QStringLiteral("DELETE FROM %1 WHERE sirano = ?").arg(tablo(tur)), {sirano});
    tx.commit();
    return vardi;
}

// Numbers are per table, so the same sirano can exist as both an announcement and an advert. That
// is why both tables are checked and the result can have two entries.
QStringList bildirimTurleri(const Database &db, qint64 sirano)
{
    QStringList out;
    for (const QString &tur : {QStringLiteral("duyuru"), QStringLiteral("reklam")}) {
        if (Query(db, QStringLiteral("SELECT 1 FROM %1 WHERE sirano = ?").arg(tablo(tur)), {sirano}).next())
            out << tur;
    }
    return out;
}

// The basket count and the undelivered balance are filled only if the session may act for the
// account. The other counts do not depend on it.
Sayaclar sayaclar(const Database &db, const Session &s, qint64 carino)
{
    Sayaclar c;
    if (mayActFor(db, s, carino)) {
        // For example, lines with (miktar 5, teslimedilen 2) and (3, 3) give 3, because the second
        // line is excluded by miktar > teslimedilen.
        c.sepet = sayi(db, QStringLiteral("SELECT COUNT(*) FROM sepet WHERE carino = ?"), {carino});
        Query q(db,
                QStringLiteral("SELECT COALESCE(SUM(miktar - teslimedilen), 0) FROM siparis_satirlari "
                               "WHERE carino = ? AND miktar > teslimedilen"),
                {carino});
        c.bakiye = q.scalar(0).toDouble();
    }
    // The new and campaign counts are capped at the search limit, so a caption never shows more
    // rows than a search can return.
    const qint64 sinir = aramaSiniri(db);
    c.yeni = std::min(
        sinir, sayi(db, QStringLiteral("SELECT COUNT(*) FROM stoklar WHERE yeni = 1 AND cekildi = 0")));
    c.kampanyali = std::min(
        sinir,
        sayi(db, QStringLiteral(
                     "SELECT COUNT(*) FROM stoklar WHERE kampanya = 1 AND kampfiyat > 0 AND cekildi = 0")));
    c.duyuru = sayi(db, QStringLiteral("SELECT COUNT(*) FROM duyurular WHERE aktif = 1"));
    // Counts documents with no account, plus those whose account is within the session's scope.
    c.dosya = sayi(db, QStringLiteral("SELECT COUNT(*) FROM belgeler WHERE carino IS NULL OR ") +
                           accountScope(s, QStringLiteral("belgeler.carino")));
    return c;
}

// Sums the debit rows with a non-empty due date earlier than today, using string comparison
// against todayText, then subtracts all credit. For example, 100 overdue debit and 30 credit give
// 70; 150 credit gives 0 because of the floor.
double vadesiGecen(const Database &db, qint64 carino)
{
    Query q(db,
            QStringLiteral(
                "SELECT COALESCE(SUM(CASE WHEN e.vade <> '' AND e.vade < ? THEN e.borc ELSE 0 END), 0), "
                "COALESCE(SUM(e.alacak), 0) FROM ekstre e WHERE e.carino = ?"),
            {todayText(), carino});
    if (!q.next())
        return 0;
    return std::max(0.0, ParaYuvarla(q.value(0).toDouble() - q.value(1).toDouble()));
}

// COALESCE makes an account with no statement rows return 0 rather than NULL.
double cariBakiye(const Database &db, qint64 carino)
{
    Query q(db,
            QStringLiteral(
                "SELECT COALESCE(SUM(borc), 0) - COALESCE(SUM(alacak), 0) FROM ekstre WHERE carino = ?"),
            {carino});
    return q.scalar(0).toDouble();
}

} // namespace kolvar::server
