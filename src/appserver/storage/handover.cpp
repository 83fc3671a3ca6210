#include "handover.h"

#include "audit.h"
#include "database.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kolvar::server {

namespace {

// Numbers go into IN lists this many at a time; a short list is padded with
// its last number, so every statement has the same text and stays prepared.
constexpr int kInChunk = 100;

QString inList(int n)
{
    QString s = QStringLiteral("?");
    for (int i = 1; i < n; ++i)
        s += QStringLiteral(",?");
    return s;
}

void bindChunk(Query &q, const QList<qint64> &idnos, qsizetype from)
{
    for (qsizetype i = 0; i < kInChunk; ++i)
        q.bind(idnos.at(std::min(from + i, idnos.size() - 1)));
}

// The orders matching `kosul` (over o) with their lines; with `only`
// non-empty, just those of its numbers.
QList<HandoverOrder> loadOrders(const Database &db, const QString &kosul, const QVariantList &baglar,
                                int limit, const QSet<qint64> &only = {})
{
    Query q(db,
            QStringLiteral(
                "SELECT o.idno, o.carino, c.carikod, c.cariadi, o.tarih, o.saat, o.durum, o.teslimid, "
                "COALESCE(tc.adi, ''), o.kargoid, COALESCE(kc.adi, ''), o.kargoyeni, COALESCE(k.adi, ''), "
                "o.aciklama, o.verenid, COALESCE(u.adi, ''), COALESCE(u.musteri_tipi, 0), o.aktar, "
                "o.aktar_zamani, o.aktar_deneme, o.aktar_hata FROM siparisler o "
                "JOIN cariler c ON c.carino = o.carino LEFT JOIN kullanicilar u ON u.sirano = o.verenid "
                "LEFT JOIN teslim_cinsleri tc ON tc.id = o.teslimid "
                "LEFT JOIN kargo_cinsleri kc ON kc.id = o.kargoid "
                "LEFT JOIN kargolar k ON k.id = o.kargoyeni WHERE %1 ORDER BY o.idno%2")
                .arg(kosul, limit > 0 ? QStringLiteral(" LIMIT ?") : QString()));
    for (const QVariant &b : baglar)
        q.bind(b);
    if (limit > 0)
        q.bind(limit);
    q.exec();
    QList<HandoverOrder> orders;
    QHash<qint64, qsizetype> where;
    while (q.next()) {
        const qint64 idno = q.value(0).toLongLong();
        if (!only.isEmpty() && !only.contains(idno))
            continue;
        HandoverOrder o;
        o.idno = idno;
        o.carino = q.value(1).toLongLong();
        o.carikod = q.value(2).toString();
        o.cariadi = q.value(3).toString();
        o.tarih = q.value(4).toString();
        o.saat = q.value(5).toString();
        o.durum = q.value(6).toInt();
        o.teslimId = q.value(7).toInt();
        o.teslimAdi = q.value(8).toString();
        o.kargoId = q.value(9).toInt();
        o.kargoAdi = q.value(10).toString();
        o.kargoYeni = q.value(11).toInt();
        o.kargoYeniAdi = q.value(12).toString();
        o.aciklama = q.value(13).toString();
        o.verenId = q.value(14).toLongLong();
        o.verenAdi = q.value(15).toString();
        const int tip = q.value(16).toInt();
        o.verenTemsilci = tip == 1 || tip == 2;
        o.aktarildi = q.value(17).toInt() != 0;
        o.aktarZamani = q.value(18).toLongLong();
        o.aktarDeneme = q.value(19).toInt();
        o.aktarHata = q.value(20).toString();
        where.insert(idno, orders.size());
        orders << o;
    }
    if (orders.isEmpty())
        return orders;

    // Orders come by ascending number, so the lines of all of them lie in
    // one range of numbers; lines of orders in it not listed are passed over.
    Query l(
        db,
        QStringLiteral("SELECT l.idno, l.sirano, l.stokno, l.barkod, l.stokadi, l.miktar, l.teslimedilen, "
                       "l.birimfiyat, l.indirimorani1, l.indirimorani2, l.indirimorani3, "
                       "l.indirimorani4, l.kdv, l.kur, l.aciklama FROM siparis_satirlari l "
                       "WHERE l.idno >= ? AND l.idno <= ? ORDER BY l.idno, l.sirano"),
        {orders.constFirst().idno, orders.constLast().idno});
    while (l.next()) {
        const auto it = where.constFind(l.value(0).toLongLong());
        if (it == where.cend())
            continue;
        HandoverOrder &o = orders[*it];
        HandoverLine s;
        s.sirano = l.value(1).toLongLong();
        s.stokno = l.value(2).toLongLong();
        s.barkod = l.value(3).toString();
        s.stokadi = l.value(4).toString();
        s.miktar = l.value(5).toDouble();
        s.teslimedilen = l.value(6).toDouble();
        s.ind = {l.value(8).toDouble(), l.value(9).toDouble(), l.value(10).toDouble(),
                 l.value(11).toDouble()};
        s.kdv = l.value(12).toDouble();
        s.st = SatirHesapla(s.miktar, l.value(7).toDouble(), s.ind, s.kdv);
        s.kur = l.value(13).toString();
        s.aciklama = l.value(14).toString();
        // Summed as the order table sums its lines.
        o.tutar = ParaYuvarla(o.tutar + s.st.tutar);
        o.netTutar = ParaYuvarla(o.netTutar + s.st.netTutar);
        o.vergiTutari = ParaYuvarla(o.vergiTutari + s.st.vergiTutari);
        o.satirlar << s;
    }
    return orders;
}

} // namespace

QList<HandoverOrder> handoverOrders(const Database &db, const HandoverFilter &filter)
{
    QStringList kosul{QStringLiteral("1 = 1")};
    QVariantList baglar;
    if (filter.onlyNew)
        kosul << QStringLiteral("o.aktar = 0");
    if (!filter.since.isEmpty()) {
        kosul << QStringLiteral("o.tarih >= ?");
        baglar << filter.since;
    }
    return loadOrders(db, kosul.join(QStringLiteral(" AND ")), baglar, filter.limit);
}

int markHandedOver(const Database &db, const QList<qint64> &idnos, qint64 now, const QString &source)
{
    if (idnos.isEmpty())
        return 0;
    Transaction tx(db);
    int changed = 0;
    const QString sql = QStringLiteral("UPDATE siparisler SET aktar = 1, aktar_zamani = ?, aktar_hata = '' "
                                       "WHERE aktar = 0 AND idno IN (%1)")
                            .arg(inList(kInChunk));
    for (qsizetype from = 0; from < idnos.size(); from += kInChunk) {
        Query q(db, sql);
        q.bind(now);
        bindChunk(q, idnos, from);
        q.exec();
        changed += std::max(0, q.numRowsAffected());
    }
    if (changed > 0) {
        const auto [lo, hi] = std::minmax_element(idnos.cbegin(), idnos.cend());
        denetimKaydet(
            db, 0, 0, QStringLiteral("SIPARIS AKTAR"),
            QStringLiteral("%1: %2 siparis, IDNO %3..%4").arg(source).arg(changed).arg(*lo).arg(*hi));
    }
    tx.commit();
    return changed;
}

bool markOrderHandedOver(const Database &db, qint64 idno, qint64 now, const QString &source)
{
    Transaction tx(db);
    Query q(db,
            QStringLiteral("UPDATE siparisler SET aktar = 1, aktar_zamani = ?, aktar_hata = '' WHERE idno = "
                           "? AND aktar = 0"),
            {now, idno});
    if (q.numRowsAffected() != 1)
        return Query(db, QStringLiteral("SELECT 1 FROM siparisler WHERE idno = ?"), {idno}).next();
    denetimKaydet(db, 0, 0, QStringLiteral("SIPARIS AKTAR"),
                  QStringLiteral("%1: IDNO %2").arg(source).arg(idno));
    tx.commit();
    return true;
}

QList<HandoverOrder> claimDueHandovers(const Database &db, qint64 now, int maxAttempts, qint64 leaseSeconds,
                                       int limit)
{
    struct Due {
        qint64 idno, next;
        int attempts;
    };
    QList<Due> due;
    {
        Query q(db,
                QStringLiteral("SELECT idno, aktar_deneme, aktar_sonraki FROM siparisler WHERE aktar = 0 "
                               "AND aktar_sonraki <= ? AND aktar_deneme < ? ORDER BY idno LIMIT ?"),
                {now, maxAttempts, std::max(1, limit)});
        while (q.next())
            due << Due{q.value(0).toLongLong(), q.value(2).toLongLong(), q.value(1).toInt()};
    }
    // Whoever changes the row first has it; another server's update then
    // finds its attempt count moved on.
    QSet<qint64> claimed;
    for (const Due &d : std::as_const(due)) {
        Query q(db,
                QStringLiteral("UPDATE siparisler SET aktar_deneme = aktar_deneme + 1, aktar_sonraki = ? "
                               "WHERE idno = ? AND aktar = 0 AND aktar_deneme = ? AND aktar_sonraki = ?"),
                {now + leaseSeconds, d.idno, d.attempts, d.next});
        if (q.numRowsAffected() == 1)
            claimed.insert(d.idno);
    }
    if (claimed.isEmpty())
        return {};
    const auto [lo, hi] = std::minmax_element(claimed.cbegin(), claimed.cend());
    return loadOrders(db, QStringLiteral("o.aktar = 0 AND o.idno >= ? AND o.idno <= ?"), {*lo, *hi}, 0,
                      claimed);
}

void recordHandoverFailure(const Database &db, qint64 idno, const QString &error, qint64 nextAttempt)
{
    Query(db,
          QStringLiteral(
              "UPDATE siparisler SET aktar_sonraki = ?, aktar_hata = ? WHERE idno = ? AND aktar = 0"),
          {nextAttempt, error.left(1000), idno});
}

} // namespace kolvar::server
