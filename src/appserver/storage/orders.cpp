/*
 * Reads orders and their lines as wire tables and changes them under the session's account scope.
 * siparisSatirTablosu and siparisTablosu run the shared joins for lines and headers; header totals
 * are recomputed from the lines with the same LineRow arithmetic the basket uses. The balance
 * edits go through bakiyeGuncelle, which locks the line with bakiyeSatiri, runs the update and
 * writes an audit record in one transaction. siparisKaydet turns the account's selected basket
 * lines into an order. In one transaction it claims the call key, inserts the order and its lines,
 * deletes those lines from the basket and records the order number against the key, so a repeated
 * call answers with the first call's result.
 */
#include "orders.h"

#include "audit.h"
#include "database.h"
#include "linecolumns.h"
#include "users.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>

namespace kolvar::server {

namespace {

// A repeated call is recognised for this long after the first one.
constexpr qint64 kTekrarSuresi = 24 * 3600;

// Binds the values in list order, so each list must follow the order of the ? marks in the SQL.
void binds(Query &q, const QVariantList &baglar)
{
    for (const QVariant &b : baglar)
        q.bind(b);
}

const TableLayout<LineRow> &satirSpec()
{
    using T = ColumnType;
    using R = const LineRow &;
    static const TableLayout<LineRow> layout(
        pickColumns<LineRow>(
            {"VERILISTARIHI",  "BARKOD",        "FINISHKOD",     "OEMNO",
             "STOKADI",        "MIKTAR",        "BIRIMFIYAT",    "TUTAR",
             "INDIRIMYAZI",    "NETBIRIMFIYAT", "KDV",           "VERGITUTARI",
             "NETTUTAR",       "VEREN",         "TESLIMEDILEN",  "KALAN",
             "DURUM",          "ILKFIYAT",      "ELDEKI",        "ALINANSIPARIS",
             "VERILENSIPARIS", "SIPARISNO",     "TARIH",         "INDIRIMORANI1",
             "INDIRIMORANI2",  "INDIRIMORANI3", "INDIRIMORANI4", "KUR",
             "SAAT",           "ACIKLAMA",      "OEM1",          "OEM2",
             "OEM3",           "OEM4",          "DIGERADI",      "DPKOD",
             "MARKA",          "MODEL",         "ANAGRUP",       "OZELKOD",
             "PKOD",           "SIRANO",        "CARINO",        "AKTAR",
             "STOKNO",         "INDIRIMTUTAR",  "KURTL",         "VERENIDNO",
             "TESLIMID",       "KARGOID",       "IDNO",          "VERENSIRANO",
             "CARIKOD",        "CARIADI",       "STOK_STOKNO",   "URETICIKODU",
             "TESLIM",         "KARGO",         "STOKHAR_NO",    "KDVLITUTAR",
             "DURUMU"},
            lineColumns(),
            {
                // The day the order was placed; older orders only have their date.
                {"VERILISTARIHI", T::Date, 0,
                 [](R r) {
                     // Falls back to o.tarih when verilistarihi is empty or does not parse as a
                     // date.
                     const QDate verilis = r.date("o.verilistarihi");
                     return QVariant(verilis.isValid() ? verilis : r.date("o.tarih"));
                 }},
                {"TESLIMEDILEN", T::Double, 0, "l.teslimedilen"},
                {"KALAN", T::Double, 0,
                 [](R r) { return QVariant(std::max(0.0, r.real("l.miktar") - r.real("l.teslimedilen"))); }},
                {"ILKFIYAT", T::Double, 0, "l.ilkfiyat"},
                {"ELDEKI", T::Double, 0, "s.kalan"},
                {"ALINANSIPARIS", T::Double, 0, "s.alinansiparis"},
                {"VERILENSIPARIS", T::Double, 0, "s.verilensiparis"},
                {"SIPARISNO", T::Int32, 0, "o.idno"},
                {"IDNO", T::Int32, 0, "o.idno"},
                {"TARIH", T::Date, 0, "o.tarih"},
                {"SAAT", T::String, 8, "o.saat"},
                {"TESLIMID", T::Int32, 0, "o.teslimid"},
                {"KARGOID", T::Int32, 0, "o.kargoid"},
                {"TESLIM", T::String, 50, "COALESCE(tc.adi, '')"},
                {"KARGO", T::String, 50, "COALESCE(kc.adi, '')"},
                {"STOKHAR_NO", T::Int32, 0, "l.sirano"},
                {"DURUMU", T::String, 50,
                 [](R r) { return QVariant(siparisDurumYazisi(int(r.integer("o.durum")))); }},
            }),
        lineInputs() + QList<const char *>{"o.verilistarihi", "o.durum"});
    return layout;
}

// KUR and KURTL are fixed at TL and 1.0 for every header, regardless of the lines' own currency
// columns.
const TableLayout<> &siparisSpec()
{
    using T = ColumnType;
    using R = const SqlRow &;
    // VERGI, NETTUTAR and TUTAR are summed from the lines afterwards.
    static const TableLayout<> layout({
        {"CARINO", T::Int32, 0, "o.carino"},
        {"IDNO", T::Int32, 0, "o.idno"},
        {"TARIH", T::Date, 0, "o.tarih"},
        {"KUR", T::String, 5, Fixed{QStringLiteral("TL")}},
        {"KURTL", T::Double, 0, Fixed{1.0}},
        {"VERENIDNO", T::Int32, 0, "o.verenid"},
        {"KARGO", T::String, 50, "COALESCE(kc.adi, '')"},
        {"TESLIM", T::String, 50, "COALESCE(tc.adi, '')"},
        {"VEREN", T::String, 50, "COALESCE(u.adi, '')"},
        {"CARIKOD", T::String, 25, "c.carikod"},
        {"CARIADI", T::String, 100, "c.cariadi"},
        {"VERGI", T::Double, 0, Fixed{0.0}},
        {"NETTUTAR", T::Double, 0, Fixed{0.0}},
        {"TUTAR", T::Double, 0, Fixed{0.0}},
        {"DURUM", T::String, 100,
         [](R r) { return QVariant(siparisDurumYazisi(int(r.integer("o.durum")))); }},
        {"KARGOADI", T::String, 50, "COALESCE(k.adi, '')"},
        {"VERENINNOTU", T::String, 0, "o.aciklama"},
        {"ALANNOTU", T::String, 0, "o.kolvar_mesaj"},
        {"SATICIADI", T::String, 50, "COALESCE(st.adi, '')"},
        {"SAAT", T::String, 8, "o.saat"},
        {"DURUMNO", T::Int32, 0, "o.durum"},
    });
    return layout;
}

} // namespace

// Returns the text for each of the six known states and an empty string for any other value.
QString siparisDurumYazisi(int durum)
{
    switch (durum) {
    case Alindi: return QStringLiteral("Alındı");
    case Goruldu: return QStringLiteral("Görüldü");
    case Onaylandi: return QStringLiteral("Onaylandı");
    case ParcaliHazirlandi: return QStringLiteral("Parçalı Hazırlandı");
    case Hazirlandi: return QStringLiteral("Hazırlandı");
    case SevkEdildi: return QStringLiteral("Sevk Edildi");
    default: return QString();
    }
}

namespace {

// Order lines matching `kosul`, a condition over the aliases o
// (siparisler), l (siparis_satirlari) and s (stoklar).
Table siparisSatirTablosu(const Database &db, const QString &kosul, const QVariantList &baglar)
{
    // The lines come ordered by order, newest order first, and within an order by line number.
    const TableLayout<LineRow> &layout = satirSpec();
    Table t = layout.table();
    Query q(db, QStringLiteral("SELECT %1 FROM siparis_satirlari l JOIN siparisler o ON o.idno = l.idno "
                               "JOIN stoklar s ON s.stokno = l.stokno JOIN cariler c ON c.carino = l.carino "
                               "LEFT JOIN kullanicilar u ON u.sirano = l.verenid "
                               "LEFT JOIN teslim_cinsleri tc ON tc.id = o.teslimid "
                               "LEFT JOIN kargo_cinsleri kc ON kc.id = o.kargoid "
                               "WHERE %2 ORDER BY o.idno DESC, l.sirano")
                    .arg(layout.select(), kosul));
    binds(q, baglar);
    q.exec();
    layout.appendAll(t, q);
    return t;
}

// Order headers with their totals, newest first; `kosul` over o and c
// (cariler).
Table siparisTablosu(const Database &db, const QString &kosul, const QVariantList &baglar)
{
    // The header query and the totals query below both use `kosul` and `baglar`, so both must
    // refer only to the aliases o and c, which both queries join.
    const TableLayout<> &layout = siparisSpec();
    Table t = layout.table();
    Query q(db, QStringLiteral(
                    "SELECT %1 FROM siparisler o JOIN cariler c ON c.carino = o.carino "
                    "LEFT JOIN kullanicilar u ON u.sirano = o.verenid "
                    "LEFT JOIN teslim_cinsleri tc ON tc.id = o.teslimid "
                    "LEFT JOIN kargo_cinsleri kc ON kc.id = o.kargoid "
                    "LEFT JOIN kargolar k ON k.id = o.kargoyeni "
                    "LEFT JOIN saticilar st ON st.satici_no = c.satici_no WHERE %2 ORDER BY o.idno DESC")
                    .arg(layout.select(), kosul));
    binds(q, baglar);
    q.exec();
    // Maps each order number to its row in the table, so each line's amounts can be added to the
    // right header.
    QHash<qint64, int> satirlar;
    const int cIdno = t.columnIndex(u"IDNO"), cVergi = t.columnIndex(u"VERGI"),
              cNet = t.columnIndex(u"NETTUTAR"), cTutar = t.columnIndex(u"TUTAR");
    while (q.next()) {
        const int r = layout.append(t, layout.read(q));
        satirlar.insert(t.integer(r, cIdno), r);
    }
    // With no headers there is nothing to total, so the line query is skipped.
    if (satirlar.isEmpty())
        return t;
    // Totals from the lines, with the same line arithmetic as the basket.
    SelectList secim;
    for (const char *e : lineInputs())
        secim.add(e);
    // l.idno is selected in addition to the LineRow inputs, to find the header each line belongs
    // to.
    secim.add("l.idno");
    Query l(db, QStringLiteral("SELECT %1 FROM siparis_satirlari l JOIN siparisler o ON o.idno = l.idno "
                               "JOIN cariler c ON c.carino = o.carino WHERE %2")
                    .arg(secim.text(), kosul));
    binds(l, baglar);
    l.exec();
    while (l.next()) {
        const QVariantList v = secim.read(l);
        const LineRow satir{SqlRow(secim, v)};
        const auto it = satirlar.constFind(satir.integer("l.idno"));
        // A line whose order is not among the headers already read is skipped.
        if (it == satirlar.cend())
            continue;
        const int r = *it;
        // The running totals are rounded after each line is added, not once at the end.
        t.setReal(r, cVergi, ParaYuvarla(t.real(r, cVergi) + satir.st.vergiTutari));
        t.setReal(r, cNet, ParaYuvarla(t.real(r, cNet) + satir.st.netTutar));
        t.setReal(r, cTutar, ParaYuvarla(t.real(r, cTutar) + satir.st.tutar));
    }
    return t;
}

// The table name is placed straight into the SQL text; the callers in this file pass only fixed
// names.
Table kimlikAdTablosu(const Database &db, const char *tablo)
{
    static const TableLayout<> layout(
        {{"ID", ColumnType::Int32, 0, "id"}, {"ADI", ColumnType::String, 50, "adi"}}, {}, Nulls::Keep);
    Table t = layout.table();
    Query q(db, QStringLiteral("SELECT %1 FROM %2 WHERE aktif = 1 ORDER BY id")
                    .arg(layout.select(), QLatin1String(tablo)));
    q.exec();
    layout.appendAll(t, q);
    return t;
}

// The balance line behind a change, locked for it, if the session may
// change it: its account and what it was before the change.
struct BakiyeSatiri {
    qint64 sirano = 0, carino = 0;
    QString once; // "MIKTAR 5, TESLIM 1, FIYAT 10, IND 0"
};

// Returns nothing if the line does not exist, is outside the session's accounts, belongs to a
// different stock than a non-zero `stokno`, or its order is shipped. A `stokno` of 0 skips the
// stock check. The select locks the row as the dialect's forUpdate allows.
std::optional<BakiyeSatiri> bakiyeSatiri(const Database &db, const Session &s, qint64 stokno, qint64 sirano)
{
    Query q(db,
            QStringLiteral(
                "SELECT l.sirano, o.durum, l.stokno, l.carino, l.miktar, l.teslimedilen, l.birimfiyat, "
                "l.indirimorani1 FROM siparis_satirlari l "
                "JOIN siparisler o ON o.idno = l.idno WHERE l.sirano = ? AND ") +
                accountScope(s, QStringLiteral("l.carino")) + db.dialect().forUpdate(),
            {sirano});
    if (!q.next())
        return std::nullopt;
    if (stokno != 0 && q.value(2).toLongLong() != stokno)
        return std::nullopt;
    // A shipped order is closed.
    if (q.value(1).toInt() >= SevkEdildi)
        return std::nullopt;
    BakiyeSatiri b{q.value(0).toLongLong(), q.value(3).toLongLong(),
                   QStringLiteral("SIRANO %1 MIKTAR %2, TESLIM %3, FIYAT %4, IND %5")
                       .arg(sirano)
                       .arg(q.value(4).toDouble())
                       .arg(q.value(5).toDouble())
                       .arg(q.value(6).toDouble())
                       .arg(q.value(7).toDouble())};
    // The read is closed before the caller's update and audit writes run in the same transaction.
    q.raw().finish();
    return b;
}

// Runs `sql` (with the line number bound last) on a balance line the
// session may change, in one transaction with its audit record `islem`
// (`sonra`: the new values in words).
bool bakiyeGuncelle(const Database &db, const Session &s, qint64 stokno, qint64 sirano, const QString &sql,
                    QVariantList baglar, const QString &islem, const QString &sonra)
{
    // The lock, the update and the audit record share this transaction. When the line is refused,
    // false is returned without committing.
    Transaction tx(db);
    const auto satir = bakiyeSatiri(db, s, stokno, sirano);
    if (!satir)
        return false;
    Query q(db, sql);
    // Each statement ends in "WHERE sirano = ?", so the line number is appended after the caller's
    // values.
    baglar << satir->sirano;
    binds(q, baglar);
    q.exec();
    denetimKaydet(db, s.user, satir->carino, islem, satir->once + QStringLiteral(" -> ") + sonra);
    tx.commit();
    return true;
}

} // namespace

Table acikBakiyeler(const Database &db, const Session &s, qint64 carino)
{
    // A "1 = 0" condition yields an empty table that still has all its columns.
    if (!mayActFor(db, s, carino))
        return siparisSatirTablosu(db, QStringLiteral("1 = 0"), {});
    return siparisSatirTablosu(db, QStringLiteral("l.carino = ? AND l.miktar > l.teslimedilen"), {carino});
}

Table siparisSatirlari(const Database &db, const Session &s, qint64 carino, qint64 idno)
{
    // A `carino` of 0 limits the lines only by order number and the session's scope.
    QString kosul = QStringLiteral("o.idno = ? AND ") + accountScope(s, QStringLiteral("o.carino"));
    QVariantList b{idno};
    if (carino != 0) {
        kosul += QStringLiteral(" AND o.carino = ?");
        b << carino;
    }
    return siparisSatirTablosu(db, kosul, b);
}

Table tumSiparisSatirlari(const Database &db, const Session &s, qint64 carino, qint64 stokno)
{
    if (!mayActFor(db, s, carino))
        return siparisSatirTablosu(db, QStringLiteral("1 = 0"), {});
    // A `stokno` of 0 returns all of the account's lines.
    if (stokno == 0)
        return siparisSatirTablosu(db, QStringLiteral("l.carino = ?"), {carino});
    return siparisSatirTablosu(db, QStringLiteral("l.carino = ? AND l.stokno = ?"), {carino, stokno});
}

// Both day bounds are inclusive and are compared with o.tarih as given.
Table donemSiparisSatirlari(const Database &db, const Session &s, const QString &gun1, const QString &gun2)
{
    return siparisSatirTablosu(db,
                               accountScope(s, QStringLiteral("o.carino")) +
                                   QStringLiteral(" AND o.tarih >= ? AND o.tarih <= ?"),
                               {gun1, gun2});
}

Table siparisler(const Database &db, const Session &s, qint64 carino)
{
    if (!mayActFor(db, s, carino))
        return siparisTablosu(db, QStringLiteral("1 = 0"), {});
    return siparisTablosu(db, QStringLiteral("o.carino = ?"), {carino});
}

Table donemSiparisleri(const Database &db, const Session &s, const QString &gun1, const QString &gun2)
{
    return siparisTablosu(db,
                          accountScope(s, QStringLiteral("o.carino")) +
                              QStringLiteral(" AND o.tarih >= ? AND o.tarih <= ?"),
                          {gun1, gun2});
}

Table teslimCinsleri(const Database &db)
{
    return kimlikAdTablosu(db, "teslim_cinsleri");
}

Table kargoCinsleri(const Database &db)
{
    return kimlikAdTablosu(db, "kargo_cinsleri");
}

// Lists the active carriers of one cargo kind, by name, with id breaking ties.
Table kargolar(const Database &db, qint64 cins)
{
    using T = ColumnType;
    static const TableLayout<> layout({{"SIRANO", T::Int32, 0, "id"},
                                       {"ADI", T::String, 50, "adi"},
                                       {"UYARI", T::String, 0, "uyari"},
                                       {"CINS", T::Int32, 0, "cins"}},
                                      {}, Nulls::Keep);
    Table t = layout.table();
    Query q(db,
            QStringLiteral("SELECT %1 FROM kargolar WHERE cins = ? AND aktif = 1 ORDER BY adi, id")
                .arg(layout.select()),
            {cins});
    layout.appendAll(t, q);
    return t;
}

// Only a state 0 or 1 order in the session's scope is moved to state 2. Any other state, or an
// order outside the scope, returns false with nothing changed.
bool siparisOnayla(const Database &db, const Session &s, qint64 idno)
{
    Transaction tx(db);
    Query q(db,
            QStringLiteral("SELECT carino FROM siparisler WHERE idno = ? AND durum IN (0, 1) AND ") +
                accountScope(s, QStringLiteral("siparisler.carino")) + db.dialect().forUpdate(),
            {idno});
    if (!q.next())
        return false;
    const qint64 carino = q.value(0).toLongLong();
    q.raw().finish();
    Query(db, QStringLiteral("UPDATE siparisler SET durum = 2 WHERE idno = ?"), {idno});
    denetimKaydet(db, s.user, carino, QStringLiteral("SIPARIS ONAY"), QStringLiteral("IDNO %1").arg(idno));
    tx.commit();
    return true;
}

// Only moves a state 0 order to 1; an order in any other state is left as it is.
void siparisGoruldu(const Database &db, qint64 idno)
{
    Query(db, QStringLiteral("UPDATE siparisler SET durum = 1 WHERE idno = ? AND durum = 0"), {idno});
}

// Returns nothing when the order does not exist or is outside the session's scope.
std::optional<SiparisDip> siparisDip(const Database &db, const Session &s, qint64 idno)
{
    Query q(db,
            QStringLiteral(
                "SELECT o.aciklama, o.durum, COALESCE(u.adi, ''), COALESCE(k.adi, ''), o.kolvar_mesaj, "
                "COALESCE(tc.adi, ''), COALESCE(kc.adi, ''), o.satici_notu, o.carino "
                "FROM siparisler o LEFT JOIN kullanicilar u ON u.sirano = o.verenid "
                "LEFT JOIN kargolar k ON k.id = o.kargoyeni "
                "LEFT JOIN teslim_cinsleri tc ON tc.id = o.teslimid "
                "LEFT JOIN kargo_cinsleri kc ON kc.id = o.kargoid WHERE o.idno = ? AND ") +
                accountScope(s, QStringLiteral("o.carino")),
            {idno});
    if (!q.next())
        return std::nullopt;
    SiparisDip d;
    d.sizinMesaj = q.value(0).toString();
    d.durumu = siparisDurumYazisi(q.value(1).toInt());
    d.veren = q.value(2).toString();
    d.kargo = q.value(3).toString();
    d.kolvarMesaj = q.value(4).toString();
    d.teslimCinsi = q.value(5).toString();
    d.kargoCinsi = q.value(6).toString();
    d.saticiNotu = q.value(7).toString();
    d.carino = q.value(8).toLongLong();
    return d;
}

// Sets the quantity to what was delivered, so nothing stays open: for example, 5 ordered and 2
// delivered becomes 2, and KALAN becomes 0.
bool bakiyeKapat(const Database &db, const Session &s, qint64 stokno, qint64 sirano)
{
    return bakiyeGuncelle(
        db, s, stokno, sirano,
        QStringLiteral("UPDATE siparis_satirlari SET miktar = teslimedilen WHERE sirano = ?"), {},
        QStringLiteral("BAKIYE KAPAT"), QStringLiteral("KAPALI"));
}

// `acik` is the new open amount on top of what was delivered: for example, 2 delivered with acik 3
// sets miktar to 5.
bool bakiyeMiktari(const Database &db, const Session &s, qint64 stokno, qint64 sirano, double acik)
{
    return bakiyeGuncelle(
        db, s, stokno, sirano,
        QStringLiteral("UPDATE siparis_satirlari SET miktar = teslimedilen + ? WHERE sirano = ?"), {acik},
        QStringLiteral("BAKIYE MIKTAR"), QStringLiteral("ACIK %1").arg(acik));
}

// The new price keeps only the first discount rate; the other three are set to 0.
bool bakiyeFiyati(const Database &db, const Session &s, qint64 stokno, qint64 sirano, double fiyat,
                  double ind)
{
    return bakiyeGuncelle(
        db, s, stokno, sirano,
        QStringLiteral("UPDATE siparis_satirlari SET birimfiyat = ?, indirimorani1 = ?, "
                       "indirimorani2 = 0, indirimorani3 = 0, indirimorani4 = 0 WHERE sirano = ?"),
        {fiyat, ind}, QStringLiteral("BAKIYE FIYAT"), QStringLiteral("FIYAT %1, IND %2").arg(fiyat).arg(ind));
}

bool siparisKaydet(const Database &db, const Session &s, qint64 carino, int teslim, int kargo,
                   const QString &aciklama, int kargoyeni, const SiparisAnahtari &cagri)
{
    const QString &anahtar = cagri.deger;
    if (!mayActFor(db, s, carino))
        return false;
    // The delivery kind, the cargo kind and a carrier of that kind exist.
    if (!Query(db,
               QStringLiteral("SELECT 1 FROM teslim_cinsleri t, kargo_cinsleri kc, kargolar k "
                              "WHERE t.id = ? AND kc.id = ? AND k.id = ? AND k.cins = kc.id AND t.aktif = 1 "
                              "AND kc.aktif = 1 "
                              "AND k.aktif = 1"),
               {teslim, kargo, kargoyeni})
             .next())
        return false;

    // Written as olusturma, and used as the start of the 24-hour window in which a repeat is
    // recognised.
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
        if (al.numRowsAffected() == 0) {
            Query onceki(db, QStringLiteral("SELECT sonuc FROM islem_anahtarlari WHERE anahtar = ?"),
                         {anahtar});
            // A repeat returns true only if the first call stored an order number. A stored '0',
            // left when the first call found nothing selected, answers false.
            return onceki.next() && onceki.value(0).toString().toLongLong() > 0;
        }
    }
    // The selected basket lines are locked and ordered by sirano. The fixed order makes the hash
    // below, and the order of the lines, the same on every run.
    Query secili(db,
                 QStringLiteral("SELECT sirano FROM sepet WHERE carino = ? AND sec = 1 ORDER BY sirano") +
                     db.dialect().forUpdate(),
                 {carino});
    QList<qint64> siranolar;
    while (secili.next())
        siranolar << secili.value(0).toLongLong();
    // The basket has no selected lines for this account.
    if (siranolar.isEmpty()) {
        if (cagri.istemcinin) {
            secili.raw().finish();
            tx.commit(); // the claimed key answers false from now on
            return false;
        }
        // Nothing selected: either there never was, or this call already
        // went through and took the lines with it.
        Query onceki(
            db, QStringLiteral("SELECT sonuc FROM islem_anahtarlari WHERE anahtar = ? AND olusturma >= ?"),
            {anahtar, simdi - kTekrarSuresi});
        // The key must have been written within the last kTekrarSuresi seconds, 86400, to count as
        // this call's earlier result.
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
    // No returned row means no order number, so the call fails by throwing.
    if (!ins.next())
        throw StorageError(QStringLiteral("order number not returned"));
    const qint64 idno = ins.value(0).toLongLong();
    ins.raw().finish(); // SQLite refuses to commit while a statement is open
    // The line numbers are already copied into siranolar, so the locking select can be closed.
    secili.raw().finish();

    // One ? per selected line: for example, three lines give "?,?,?".
    QString yer = QStringLiteral("?");
    for (int i = 1; i < siranolar.size(); ++i)
        yer += QStringLiteral(",?");
    // Copies each selected basket line into the order. ilkfiyat starts equal to birimfiyat, and
    // sepet_sirano keeps the basket line's number.
    Query satir(
        db, QStringLiteral("INSERT INTO siparis_satirlari (idno, carino, stokno, barkod, stokadi, miktar, "
                           "birimfiyat, ilkfiyat, kdv, indirimorani1, indirimorani2, indirimorani3, "
                           "indirimorani4, kampanya, verenid, aciklama, sepet_sirano, kur, kurtl) "
                           "SELECT ?, carino, stokno, barkod, stokadi, miktar, birimfiyat, birimfiyat, kdv, "
                           "indirimorani1, indirimorani2, indirimorani3, indirimorani4, kampanya, verenid, "
                           "aciklama, sirano, kur, kurtl FROM sepet WHERE carino = ? AND sirano IN (%1) "
                           "ORDER BY sirano")
                .arg(yer));
    // The binds follow the SQL: the order number in the select list, then the account, then the IN
    // list.
    satir.bind(idno).bind(carino);
    for (qint64 n : siranolar)
        satir.bind(n);
    satir.exec();
    // The copied lines leave the basket in the same transaction, so a line is never both in the
    // basket and on an order.
    Query sil(db, QStringLiteral("DELETE FROM sepet WHERE carino = ? AND sirano IN (%1)").arg(yer));
    sil.bind(carino);
    for (qint64 n : siranolar)
        sil.bind(n);
    sil.exec();
    // This is an upsert, because a client key already has its row holding '0'. Storing the number
    // here is what lets later repeats answer true.
    Query(db,
          QStringLiteral(
              "INSERT INTO islem_anahtarlari (anahtar, olusturma, sonuc) VALUES (?, ?, ?) "
              "ON CONFLICT (anahtar) DO UPDATE SET olusturma = excluded.olusturma, sonuc = excluded.sonuc"),
          {anahtar, simdi, QString::number(idno)});
    denetimKaydet(db, s.user, carino, QStringLiteral("SIPARIS"),
                  QStringLiteral("IDNO %1, %2 satir").arg(idno).arg(siranolar.size()));
    tx.commit();
    return true;
}

} // namespace kolvar::server
