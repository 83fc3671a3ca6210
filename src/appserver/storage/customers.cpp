/*
 * Reads accounts for the customer screens. One shared column layout computes each account's
 * balance and its order counts per state through subqueries. cariTablosu applies that layout to
 * the accounts that pass a SQL condition within the session's accountScope, and the public
 * functions build that condition from a text search or a state button. Order counts per state, the
 * list of reachable accounts and one account's contact card are read separately with their own
 * queries.
 */
#include "customers.h"

#include "aramametni.h"
#include "database.h"
#include "orders.h"
#include "tablelayout.h"
#include "users.h"

#include <pricing/fiyat.h>

#include <cmath>

namespace kolvar::server {

namespace {

// Debits minus credits from the account's statement, so a positive value means the account owes.
// Example: borc 500 and alacak 200 give 300, shown as DURUM B.
constexpr const char *kBakiye = "(SELECT COALESCE(SUM(e.borc), 0) - COALESCE(SUM(e.alacak), 0) FROM ekstre e "
                                "WHERE e.carino = c.carino)";

// An account row with its balance, rounded once.
struct CariRow : SqlRow {
    // Rounded once, so TLBAKIYE and DURUM agree: a residue that ParaYuvarla rounds to 0 shows a
    // blank DURUM instead of B or A.
    explicit CariRow(const SqlRow &r) : SqlRow(r), bakiye(ParaYuvarla(r.real(kBakiye))) {}
    double bakiye;
};

const TableLayout<CariRow> &cariLayout()
{
    using T = ColumnType;
    using R = const CariRow &;
    // Built once, as a function-local static. The second list names the inputs the lambdas read:
    // the balance expression and the four rates. The per-state order counts use the codes ALINDI
    // 0, GORULDU 1, ONAYLANDI 2, PARCALIHAZIRLANDI 3, HAZIRLANDI 4 and SEVKEDILDI 5.
    static const TableLayout<CariRow> layout(
        {
            {"CARINO", T::Int32, 0, "c.carino"},
            {"CARIKOD", T::String, 25, "c.carikod"},
            {"CARIADI", T::String, 100, "c.cariadi"},
            {"SATICISI", T::String, 50, "COALESCE(st.adi, '')"},
            {"TLBAKIYE", T::Double, 0, [](R r) { return QVariant(r.bakiye); }},
            // B: the account owes, A: it is owed.
            {"DURUM", T::String, 1,
             [](R r) {
                 return QVariant(r.bakiye > 0   ? QStringLiteral("B")
                                 : r.bakiye < 0 ? QStringLiteral("A")
                                                : QStringLiteral(" "));
             }},
            {"SEPET", T::Int32, 0, "(SELECT COUNT(*) FROM sepet b WHERE b.carino = c.carino)"},
            {"ALINDI", T::Int32, 0,
             "(SELECT COUNT(*) FROM siparisler o WHERE o.carino = c.carino AND o.durum = 0)"},
            {"ONAYLANDI", T::Int32, 0,
             "(SELECT COUNT(*) FROM siparisler o WHERE o.carino = c.carino AND o.durum = 2)"},
            {"GORULDU", T::Int32, 0,
             "(SELECT COUNT(*) FROM siparisler o WHERE o.carino = c.carino AND o.durum = 1)"},
            {"HAZIRLANDI", T::Int32, 0,
             "(SELECT COUNT(*) FROM siparisler o WHERE o.carino = c.carino AND o.durum = 4)"},
            {"PARCALIHAZIRLANDI", T::Int32, 0,
             "(SELECT COUNT(*) FROM siparisler o WHERE o.carino = c.carino AND o.durum = 3)"},
            {"SEVKEDILDI", T::Int32, 0,
             "(SELECT COUNT(*) FROM siparisler o WHERE o.carino = c.carino AND o.durum = 5)"},
            {"OZELKOD", T::String, 50, "c.ozelkod"},
            {"KOD1", T::String, 50, "c.kod1"},
            {"KOD2", T::String, 50, Fixed{QString()}},
            {"KOD3", T::String, 50, Fixed{QString()}},
            {"KOD4", T::String, 50, Fixed{QString()}},
            {"KOD5", T::String, 50, "c.kod5"},
            {"TEL1", T::String, 30, "c.tel1"},
            {"TEL2", T::String, 30, "c.tel2"},
            {"ILCE", T::String, 50, "c.ilce"},
            {"IL", T::String, 50, "c.il"},
            {"GSM", T::String, 30, "c.gsm"},
            {"YETKILI", T::String, 50, "c.yetkili"},
            // The four rates as one equivalent discount.
            {"INDIRIM", T::Double, 0,
             [](R r) {
                 const Indirimler ind{r.real("c.ind1"), r.real("c.ind2"), r.real("c.ind3"), r.real("c.ind4")};
                 // Rounded to two decimals. Example: if NetFiyat gives 85.5 for 100, the result is
                 // (1 − 0.855) × 100 = 14.5.
                 return QVariant(std::round((1.0 - NetFiyat(100.0, ind) / 100.0) * 10000.0) / 100.0);
             }},
            {"VADE", T::Int32, 0, "c.vade_gun"},
            {"VADEKONTROLGUN", T::Int32, 0, "c.vade_gun"},
            {"VADEKONTROLAY", T::Int32, 0, Fixed{0}},
            {"VERGIDAIRESI", T::String, 50, "c.vergidairesi"},
            {"VERGINO", T::String, 20, "c.vergino"},
            {"ADRES1", T::String, 100, "c.adres1"},
            {"ADRES2", T::String, 100, "c.adres2"},
            {"ANAGRUP", T::String, 50, "c.anagrup"},
            {"ALTGRUP", T::String, 50, "c.altgrup"},
            {"FAX1", T::String, 30, "c.fax1"},
            {"FAX2", T::String, 30, "c.fax2"},
            {"EMAIL", T::String, 100, "c.email"},
        },
        {kBakiye, "c.ind1", "c.ind2", "c.ind3", "c.ind4"});
    return layout;
}

// The customer table for the accounts that pass `kosul` (SQL over c, within
// the session's reach).
Table cariTablosu(const Database &db, const Session &s, const QString &kosul)
{
    const auto &layout = cariLayout();
    // kosul is pasted into the SQL text, so callers pass only conditions built from constants or
    // numbers. Sorting by name and then number keeps accounts with the same name in a fixed order.
    Query q(db,
            QStringLiteral("SELECT %1 FROM cariler c LEFT JOIN saticilar st ON st.satici_no = c.satici_no "
                           "WHERE %2 AND %3 ORDER BY c.cariadi, c.carino")
                .arg(layout.select(), accountScope(s, QStringLiteral("c.carino")), kosul));
    q.exec();
    Table t = layout.table();
    layout.appendAll(t, q);
    return t;
}

// An EXISTS condition for one order state code, formatted in as an integer.
QString durumVarmi(int durum)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM siparisler o WHERE o.carino = c.carino AND o.durum = %1)")
        .arg(durum);
}

} // namespace

Table cariAra(const Database &db, const Session &s, const QString &aranan)
{
    // A search that folds to nothing lists every account in reach.
    const QString aranacak = KelimeKatla(aranan);
    if (aranacak.isEmpty())
        return cariTablosu(db, s, QStringLiteral("1 = 1"));
    // The texts are folded here, not in SQL; the counters and the balance
    // are then read for the accounts that matched only.
    Query q(db, QStringLiteral(
                    "SELECT c.carino, c.carikod, c.cariadi, c.yetkili, c.ilce, c.il FROM cariler c WHERE ") +
                    accountScope(s, QStringLiteral("c.carino")));
    q.exec();
    QStringList bulunan;
    // Code, name, contact, district and province are joined with spaces, folded the same way as
    // the search, and matched as a substring.
    while (q.next()) {
        QString metin = q.value(1).toString();
        for (int i = 2; i <= 5; ++i)
            metin += QLatin1Char(' ') + q.value(i).toString();
        if (KelimeKatla(metin).contains(aranacak))
            bulunan << QString::number(q.value(0).toLongLong());
    }
    // No match returns the empty table with all its columns, so no empty IN () list is ever sent.
    if (bulunan.isEmpty())
        return cariLayout().table();
    // Numbers read from the database, never text from the caller.
    return cariTablosu(db, s, QStringLiteral("c.carino IN (%1)").arg(bulunan.join(QLatin1Char(','))));
}

Table durumdakiCariler(const Database &db, const Session &s, int durum)
{
    // The state buttons: 1 basket, 2 Alındı, 3 Onaylandı, 4 Görüldü,
    // 5 Parçalı Hazırlandı, 6 Hazırlandı, 7 Sevk Edildi.
    static const int siparisDurumu[] = {-1,         -1,        Alindi, Onaylandi, Goruldu, ParcaliHazirlandi,
                                        Hazirlandi, SevkEdildi};
    // Button 1 lists accounts with any basket line. Buttons 2 to 7 map through siparisDurumu to an
    // order code, so button 4 means Goruldu. Indexes 0 and 1 of the array are never used, and any
    // other value returns the empty table.
    if (durum == 1)
        return cariTablosu(db, s, QStringLiteral("EXISTS (SELECT 1 FROM sepet b WHERE b.carino = c.carino)"));
    if (durum >= 2 && durum <= 7)
        return cariTablosu(db, s, durumVarmi(siparisDurumu[durum]));
    return cariLayout().table();
}

std::array<qint64, 6> siparisDurumSayilari(const Database &db, const Session &s)
{
    std::array<qint64, 6> sayilar{};
    Query q(db, QStringLiteral("SELECT o.durum, COUNT(*) FROM siparisler o WHERE ") +
                    accountScope(s, QStringLiteral("o.carino")) + QStringLiteral(" GROUP BY o.durum"));
    q.exec();
    while (q.next()) {
        // The index is the order state code; codes outside 0 to 5 are dropped.
        const int d = q.value(0).toInt();
        if (d >= 0 && d < int(sayilar.size()))
            sayilar[size_t(d)] = q.value(1).toLongLong();
    }
    return sayilar;
}

QList<CariOzeti> erisilenCariler(const Database &db, const Session &s)
{
    QList<CariOzeti> out;
    Query q(db, QStringLiteral("SELECT c.carino, c.carikod, c.cariadi FROM cariler c WHERE ") +
                    accountScope(s, QStringLiteral("c.carino")) + QStringLiteral(" ORDER BY c.cariadi"));
    q.exec();
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()});
    return out;
}

std::optional<QVariantMap> cariIletisimKarti(const Database &db, const Session &s, qint64 carino)
{
    // Accounts the session may not act for answer nullopt before any query runs.
    if (!mayActFor(db, s, carino))
        return std::nullopt;
    // The keys keep the screen's own spelling, mixed case included, such as AltGrup. TLBORC and
    // TLALACAK are separate unrounded sums.
    static const char *const alanlar[][2] = {
        {"CARINO", "c.carino"},
        {"CARIKOD", "c.carikod"},
        {"CARIADI", "c.cariadi"},
        {"SEHIR", "c.il"},
        {"FAX1", "c.fax1"},
        {"SATICIMAIL", "COALESCE(st.mail, '')"},
        {"SATICIADI", "COALESCE(st.adi, '')"},
        {"EMAIL", "c.email"},
        {"VERGIDAIRESI", "c.vergidairesi"},
        {"YETKILI", "c.yetkili"},
        {"AltGrup", "c.altgrup"},
        {"TEL2", "c.tel2"},
        {"GSM", "c.gsm"},
        {"TEL1", "c.tel1"},
        {"ADRES2", "c.adres2"},
        {"ADRES1", "c.adres1"},
        {"ULKE", "c.ulke"},
        {"AnaGrup", "c.anagrup"},
        {"VERGINO", "c.vergino"},
        {"OzelKod", "c.ozelkod"},
        {"SATICITELEFON", "COALESCE(st.telefon, '')"},
        {"FAX2", "c.fax2"},
        {"ILCE", "c.ilce"},
        {"TLBORC", "(SELECT COALESCE(SUM(e.borc), 0) FROM ekstre e WHERE e.carino = c.carino)"},
        {"TLALACAK", "(SELECT COALESCE(SUM(e.alacak), 0) FROM ekstre e WHERE e.carino = c.carino)"},
    };
    QStringList secim;
    for (const auto &a : alanlar)
        secim << QLatin1String(a[1]);
    Query q(db,
            QStringLiteral("SELECT %1 FROM cariler c LEFT JOIN saticilar st ON st.satici_no = c.satici_no "
                           "WHERE c.carino = ?")
                .arg(secim.join(QStringLiteral(", "))),
            {carino});
    if (!q.next())
        return std::nullopt;
    QVariantMap kart;
    // Filled by column position, so the order of alanlar must match the SELECT list built from it.
    for (int i = 0; i < int(std::size(alanlar)); ++i)
        kart.insert(QLatin1String(alanlar[i][0]), q.value(i));
    return kart;
}

} // namespace kolvar::server
