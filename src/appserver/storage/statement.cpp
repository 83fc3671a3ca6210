/*
 * Builds the account data the client asks for: statement rows, invoice lines and totals, a
 * collection and its virtual POS payment, account cards and balances. The Table results come from
 * TableLayout specs, where each column gives a name, a type, a width and a source that is an SQL
 * expression, a Fixed value or a lambda reading the fetched row. Each spec is a function-local
 * static built on first use and then reused. Most readers limit rows to the session's accounts
 * through accountScope or mayActFor, while cariDurumu, cariKarti and ekstreHareketleri take an
 * account number and filter only by it.
 */
#include "statement.h"

#include "database.h"
#include "tablelayout.h"
#include "users.h"

#include <pricing/fiyat.h>

namespace kolvar::server {

namespace {

using T = ColumnType;

// The net unit price of an invoice line, before rounding.
constexpr const char *kNetBirimFiyat = "CASE WHEN l.miktar <> 0 THEN l.nettutar / l.miktar ELSE 0 END";

const TableLayout<> &ekstreSpec()
{
    // BAKIYE and D are filled with the fixed 0.0 and " " for every row; IDNO turns a missing belge
    // into 0.
    static const TableLayout<> layout(
        {
            {"CARINO", T::Int32, 0, "carino"},
            {"TARIH", T::Date, 0, "tarih"},
            // The client opens a document by this name: every collection is
            // "Tahsilat" and every payment "Tediye", whatever the stored text
            // says; the means of payment is in the collection and ACIKLAMA.
            {"TURADI", T::String, 50,
             "CASE WHEN evrak IN ('TAHSILAT', 'SANALPOS') THEN 'Tahsilat' WHEN evrak = 'TEDIYE' THEN "
             "'Tediye' "
             "ELSE turadi END"},
            {"EVRAK", T::String, 50, "evrakno"},
            {"BORC", T::Double, 0, "borc"},
            {"ALACAK", T::Double, 0, "alacak"},
            {"KUR", T::String, 5, "kur"},
            {"BAKIYE", T::Double, 0, Fixed{0.0}},
            {"D", T::String, 1, Fixed{QStringLiteral(" ")}},
            {"IDNO", T::Int32, 0, "COALESCE(belge, 0)"},
            {"ACIKLAMA", T::String, 100, "aciklama"},
            {"VADE", T::Date, 0, "vade"},
        },
        {}, Nulls::Keep);
    return layout;
}

const TableLayout<> &faturaSatirSpec()
{
    using R = const SqlRow &;
    // The second list names kNetBirimFiyat and f.vade, the expressions the two lambda columns read
    // from the row by those same texts. The LEFT JOIN on stoklar keeps lines that have no stock
    // card, and their stock fields become '' through COALESCE.
    static const TableLayout<> layout(
        {
            {"OEMNO", T::String, 50, "l.oemno"},
            {"STOKADI", T::String, 100, "l.stokadi"},
            {"FINISHKOD", T::String, 50, "COALESCE(s.finishkod, '')"},
            {"MARKA", T::String, 50, "l.marka"},
            {"MODEL", T::String, 50, "l.model"},
            {"ANAGRUP", T::String, 50, "COALESCE(s.anagrup, '')"},
            {"BIRIM", T::String, 10, "l.birim"},
            {"STOKHAR_MIKTAR", T::Double, 0, "l.miktar"},
            {"STOKHAR_TLBIRIMFIYATI", T::Double, 0, "l.birimfiyat"},
            {"STOKHAR_TLTUTAR", T::Double, 0, "l.tutar"},
            {"STOKHAR_INDIRIM1", T::Double, 0, "l.indirim1"},
            {"STOKHAR_INDIRIM2", T::Double, 0, "l.indirim2"},
            {"KDV", T::Double, 0, "l.kdv"},
            {"STOKHAR_TOPLAMINDIRIM", T::Double, 0, "l.toplamindirim"},
            {"STOKHAR_TOPLAMMASRAF", T::Double, 0, Fixed{0.0}},
            {"STOKHAR_NETTLBIRIMFIYATI", T::Double, 0,
             [](R r) { return QVariant(ParaYuvarla(r.real(kNetBirimFiyat))); }},
            {"STOKHAR_NETTLTUTAR", T::Double, 0, "l.nettutar"},
            {"STOKHAR_HAREKETTARIHI", T::Date, 0, "f.tarih"},
            {"STOKHAR_HAREKETTIPI2", T::String, 50, Fixed{QStringLiteral("Satış Faturası")}},
            {"SATICIADI", T::String, 50, "f.saticiadi"},
            {"EVRAKNO", T::String, 50, "f.evrakno"},
            // Payment term in days from the invoice date.
            {"STOKHAR_VADE", T::Int32, 0,
             [](R r) {
                 // An invalid date on either side, for example a NULL vade, gives 0 days; an
                 // invoice dated on the 1st and due on the 31st of the same month gives 30, and a
                 // due date before the invoice date gives a negative count.
                 const QDate tarih = r.date("f.tarih"), vade = r.date("f.vade");
                 return QVariant(tarih.isValid() && vade.isValid() ? tarih.daysTo(vade) : 0);
             }},
            {"BARKOD", T::String, 50, "l.barkod"},
            {"STOKHAR_KDVTUTAR", T::Double, 0, "l.kdvtutar"},
            {"ACIKLAMA", T::String, 100, "l.aciklama"},
            {"OZELKOD", T::String, 50, "COALESCE(s.ozelkod, '')"},
            {"STOKHAR_TLVERGI", T::Double, 0, "l.kdvtutar"},
            {"IRSALIYEEVRAKNO", T::String, 50, "f.irsaliyeevrakno"},
            {"STOKHAR_IRSTARIHI", T::Date, 0, "f.tarih"},
            {"SATIRACIKLMASI", T::String, 100, "l.aciklama"},
            {"SIPARISEVRAKNO", T::String, 50, "COALESCE(CAST(f.siparis_idno AS TEXT), '')"},
            {"SIPARISTARIHI", T::Date, 0, "(SELECT o.tarih FROM siparisler o WHERE o.idno = f.siparis_idno)"},
        },
        {kNetBirimFiyat, "f.vade"}, Nulls::Keep);
    return layout;
}

const TableLayout<> &faturaToplamSpec()
{
    // KDVDAHIL is derived rather than stored: matrah 1000 with kdvtutar 200 gives 1200.
    static const TableLayout<> layout(
        {
            {"TOPLAM", T::Double, 0, "f.toplam"},
            {"TOPLAMINDIRIM", T::Double, 0, "f.toplamindirim"},
            {"MATRAH", T::Double, 0, "f.matrah"},
            {"KDVDAHIL", T::Double, 0, "f.matrah + f.kdvtutar"},
            {"KDVTUTAR", T::Double, 0, "f.kdvtutar"},
        },
        {}, Nulls::Keep);
    return layout;
}

const TableLayout<> &tahsilatSpec()
{
    // Türü reads 'Tediye' only when some ekstre row of evrak 'TEDIYE' points at this collection
    // through belge. Saat comes from the payment with the lowest sirano, or '' when there is none.
    // Kur, KurTL and Döviz Tutar are the constants TL, 1.0 and 0.0.
    static const TableLayout<> layout(
        {
            {"Tarih", T::Date, 0, "t.tarih"},
            {"Türü", T::String, 30,
             "CASE WHEN EXISTS (SELECT 1 FROM ekstre e WHERE e.belge = t.idno AND e.evrak = 'TEDIYE') "
             "THEN 'Tediye' ELSE 'Tahsilat' END"},
            {"Cins", T::String, 30, "t.tur"},
            {"EvrakNo", T::String, 30, "t.evrakno"},
            {"Vade", T::Date, 0, "t.vade"},
            {"Tutar", T::Double, 0, "t.tutar"},
            {"Kur", T::String, 5, Fixed{QStringLiteral("TL")}},
            {"KurTL", T::Double, 0, Fixed{1.0}},
            {"Açıklama", T::String, 100, "t.aciklama"},
            {"Döviz Tutar", T::Double, 0, Fixed{0.0}},
            {"Ref", T::String, 30, "CAST(t.idno AS TEXT)"},
            {"Saat", T::String, 8,
             "COALESCE((SELECT p.saat FROM sanalpos_odemeleri p WHERE p.tahsilat = t.idno ORDER BY p.sirano "
             "LIMIT 1), '')"},
        },
        {}, Nulls::Keep);
    return layout;
}

// The row of `tablo` (named `ad` in the query) with the given idno, when
// its account is in the session's reach.
Table kayit(const Database &db, const TableLayout<> &layout, const QString &tablo, const QString &ad,
            const Session &s, qint64 idno)
{
    // The table starts with the layout's columns, so a missing idno or an account out of reach
    // returns it with no rows instead of failing.
    Table t = layout.table();
    // `tablo` and `ad` are pasted into the SQL text, so only fixed names such as "faturalar f"
    // with alias "f" belong there; idno is the only bound value.
    Query q(db,
            QStringLiteral("SELECT %1 FROM %2 WHERE %3.idno = ? AND %4")
                .arg(layout.select(), tablo, ad, accountScope(s, ad + QStringLiteral(".carino"))),
            {idno});
    layout.appendAll(t, q);
    return t;
}

} // namespace

double CariDurum::bakiye() const
{
    // Rounds the difference rather than only its parts: borc 150.10 and alacak 50.05 give 100.05.
    return ParaYuvarla(borc - alacak);
}

Table ekstreTablosu(const Database &db, const Session &s, qint64 carino, const QDate &ilk, const QDate &son)
{
    const TableLayout<> &layout = ekstreSpec();
    Table t = layout.table();
    // Checked before any query, so an account the session may not act for gets an empty table with
    // the statement's columns.
    if (!mayActFor(db, s, carino))
        return t;
    // Both ends of the range are inclusive ISO date texts, and within a day rows keep their idno
    // order.
    Query q(db,
            QStringLiteral("SELECT %1 FROM ekstre WHERE carino = ? AND tarih >= ? AND tarih <= ? "
                           "ORDER BY tarih, idno")
                .arg(layout.select()),
            {carino, ilk.toString(Qt::ISODate), son.toString(Qt::ISODate)});
    layout.appendAll(t, q);
    return t;
}

CariDurum cariDurumu(const Database &db, qint64 carino, const QString &sonGun)
{
    // COALESCE makes an account with no rows up to sonGun give 0 and 0, and each sum is rounded
    // separately before bakiye() subtracts them.
    Query q(
        db,
        QStringLiteral("SELECT COALESCE(SUM(borc), 0), COALESCE(SUM(alacak), 0) FROM ekstre WHERE carino = ? "
                       "AND tarih <= ?"),
        {carino, sonGun});
    CariDurum d;
    if (q.next()) {
        d.borc = ParaYuvarla(q.value(0).toDouble());
        d.alacak = ParaYuvarla(q.value(1).toDouble());
    }
    return d;
}

Table faturaSatirlari(const Database &db, const Session &s, qint64 idno, qint64 carino)
{
    const TableLayout<> &layout = faturaSatirSpec();
    Table t = layout.table();
    // With carino 0 the extra account filter is left out, so the invoice is limited only by the
    // session's reach.
    Query q(db, QStringLiteral("SELECT %1 FROM fatura_satirlari l JOIN faturalar f ON f.idno = l.fatura "
                               "LEFT JOIN stoklar s ON s.stokno = l.stokno WHERE f.idno = ? AND %2%3 "
                               "ORDER BY l.sirano")
                    .arg(layout.select(), accountScope(s, QStringLiteral("f.carino")),
                         carino != 0 ? QStringLiteral(" AND f.carino = ?") : QString()));
    // Values are bound in the order of the ? marks: idno first, then carino only when its clause
    // was added above.
    q.bind(idno);
    if (carino != 0)
        q.bind(carino);
    q.exec();
    layout.appendAll(t, q);
    return t;
}

Table faturaToplamlari(const Database &db, const Session &s, qint64 idno)
{
    return kayit(db, faturaToplamSpec(), QStringLiteral("faturalar f"), QStringLiteral("f"), s, idno);
}

Table tahsilatTablosu(const Database &db, const Session &s, qint64 idno)
{
    return kayit(db, tahsilatSpec(), QStringLiteral("tahsilatlar t"), QStringLiteral("t"), s, idno);
}

qint64 sanalPosSirano(const Database &db, const Session &s, qint64 tahsilat)
{
    // Gives the sirano of the collection's first virtual POS payment, or 0 when there is none or
    // its account is out of the session's reach.
    Query q(db,
            QStringLiteral("SELECT p.sirano FROM sanalpos_odemeleri p WHERE p.tahsilat = ? AND ") +
                accountScope(s, QStringLiteral("p.carino")) + QStringLiteral(" ORDER BY p.sirano LIMIT 1"),
            {tahsilat});
    return q.next() ? q.value(0).toLongLong() : 0;
}

std::optional<SanalPosOdemesi> sanalPosOdemesi(const Database &db, const Session &s, qint64 sirano)
{
    // The inner join on cariler drops a payment whose account row is missing. The LEFT JOIN on
    // tahsilatlar keeps payments with no collection, and their document number becomes ''.
    Query q(db,
            QStringLiteral("SELECT p.sirano, p.tarih, p.saat, p.tutar, p.kart_sahibi, p.kart_no, p.taksit, "
                           "p.onay_kodu, p.banka, p.aciklama, c.carikod, c.cariadi, COALESCE(t.evrakno, '') "
                           "FROM sanalpos_odemeleri p JOIN cariler c ON c.carino = p.carino "
                           "LEFT JOIN tahsilatlar t ON t.idno = p.tahsilat WHERE p.sirano = ? AND ") +
                accountScope(s, QStringLiteral("p.carino")),
            {sirano});
    if (!q.next())
        return std::nullopt;
    // The values are passed in the order of the SELECT list, so a column added to one must be
    // added to the other at the same place.
    return SanalPosOdemesi{q.value(0).toLongLong(), q.value(1).toString(),  q.value(2).toString(),
                           q.value(3).toDouble(),   q.value(4).toString(),  q.value(5).toString(),
                           q.value(6).toInt(),      q.value(7).toString(),  q.value(8).toString(),
                           q.value(9).toString(),   q.value(10).toString(), q.value(11).toString(),
                           q.value(12).toString()};
}

std::optional<CariKarti> cariKarti(const Database &db, qint64 carino)
{
    Query q(db,
            QStringLiteral("SELECT carikod, cariadi, adres1, ilce, il, vergidairesi, vergino, vade_gun "
                           "FROM cariler WHERE carino = ?"),
            {carino});
    // An unknown carino gives nullopt; no session check is done here.
    if (!q.next())
        return std::nullopt;
    return CariKarti{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                     q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                     q.value(6).toString(), q.value(7).toInt()};
}

QList<CariBakiyesi> cariBakiyeleri(const Database &db, const Session &s, const QString &gun,
                                   const QString &saticiAdi)
{
    // Without saticiAdi, the LEFT JOIN on saticilar keeps accounts that have no representative.
    QString kosul = accountScope(s, QStringLiteral("c.carino"));
    // The client names a representative by its user name (its own ADI);
    // reports name it by the representative's own name.
    if (!saticiAdi.isEmpty())
        kosul += QStringLiteral(" AND (st.adi = ? OR c.satici_no IN (SELECT k.satici_no FROM kullanicilar k "
                                "WHERE k.adi = ?))");
    // The balance subquery sums borc minus alacak up to `gun` inclusive and gives 0 for an account
    // with no rows; its ? mark comes before those in the WHERE clause.
    Query q(db, QStringLiteral("SELECT c.carikod, c.cariadi, c.vade_gun, "
                               "(SELECT COALESCE(SUM(e.borc - e.alacak), 0) FROM ekstre e WHERE e.carino = "
                               "c.carino AND e.tarih <= ?) FROM cariler c LEFT JOIN saticilar st ON "
                               "st.satici_no = c.satici_no WHERE %1 ORDER BY c.carikod")
                    .arg(kosul));
    // `gun` is bound first, and then saticiAdi twice for the two ? marks of the representative
    // filter, in that order.
    q.bind(gun);
    if (!saticiAdi.isEmpty())
        q.bind(saticiAdi).bind(saticiAdi);
    q.exec();
    QList<CariBakiyesi> out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(),
                    ParaYuvarla(q.value(3).toDouble())});
    return out;
}

QList<EkstreHareketi> ekstreHareketleri(const Database &db, qint64 carino, const QString &ilkGun,
                                        const QString &sonGun)
{
    // Unlike cariDurumu, the amounts are returned as stored without rounding, and the rows keep
    // the tarih, idno order of ekstreTablosu.
    Query q(db,
            QStringLiteral("SELECT tarih, turadi, evrakno, borc, alacak FROM ekstre WHERE carino = ? AND "
                           "tarih >= ? AND tarih <= ? ORDER BY tarih, idno"),
            {carino, ilkGun, sonGun});
    QList<EkstreHareketi> out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                    q.value(3).toDouble(), q.value(4).toDouble()});
    return out;
}

} // namespace kolvar::server
