/*
 * Keeps each account's basket lines in the sepet table: it reads them as a table through one
 * shared column layout, adds stock at a catalogue or representative price, and changes, deletes,
 * selects, empties and counts lines. A change made through a session first reads and locks the
 * line within the session's account scope through sepetSatiri, then writes an audit record in the
 * same transaction, so the change and its record commit together. Result sets read inside a
 * transaction are finished before it commits.
 */
#include "basket.h"

#include "audit.h"
#include "database.h"
#include "linecolumns.h"
#include "users.h"

#include "stocks.h"

namespace kolvar::server {

namespace {

// The account and the description of a basket line in the session's reach,
// locked for a change.
struct SepetSatiri {
    // The account the line belongs to, passed on to the audit record.
    qint64 carino = 0;
    QString tanim; // "SIRANO 12 BARKOD x 3"
};

// Returns the line only when its account passes accountScope for the session, and appends the
// dialect's forUpdate clause. Open the transaction before calling, so the lock holds until the
// caller's change commits. Answers nullopt when the line is missing or out of reach.
std::optional<SepetSatiri> sepetSatiri(const Database &db, const Session &s, qint64 sirano)
{
    Query q(db,
            QStringLiteral("SELECT carino, barkod, miktar FROM sepet WHERE sirano = ? AND ") +
                accountScope(s, QStringLiteral("sepet.carino")) + db.dialect().forUpdate(),
            {sirano});
    if (!q.next())
        return std::nullopt;
    SepetSatiri r{q.value(0).toLongLong(), QStringLiteral("SIRANO %1 %2 x %3")
                                               .arg(sirano)
                                               .arg(q.value(1).toString())
                                               .arg(q.value(2).toDouble())};
    // Finished so that no statement is still open when the caller's transaction commits.
    q.raw().finish();
    return r;
}

// Built once, as a function-local static, from the shared line columns in the basket tab's order,
// with a few columns overridden. SEC is 1 or 0 from the l.sec flag, both VERILISTARIHI and TARIH
// come from l.tarih, IDNO is the line number, and the order, delivery and cargo ids are fixed at
// 0. l.sec is added to the inputs so that the SEC lambda can read it.
const TableLayout<LineRow> &sepetSpec()
{
    using T = ColumnType;
    using R = const LineRow &;
    static const TableLayout<LineRow> layout(
        pickColumns<LineRow>(
            {"SEC",           "VERILISTARIHI", "SIRANO",        "STOKNO",        "BARKOD",
             "FINISHKOD",     "OEMNO",         "STOKADI",       "MIKTAR",        "BIRIMFIYAT",
             "TUTAR",         "INDIRIMYAZI",   "INDIRIMORANI1", "INDIRIMORANI2", "INDIRIMORANI3",
             "INDIRIMORANI4", "INDIRIMTUTAR",  "NETBIRIMFIYAT", "KDV",           "VERGITUTARI",
             "NETTUTAR",      "KDVLITUTAR",    "VEREN",         "DURUM",         "MARKA",
             "MODEL",         "SIPARISNO",     "CARINO",        "TARIH",         "AKTAR",
             "KUR",           "KURTL",         "VERENIDNO",     "SAAT",          "TESLIMID",
             "KARGOID",       "ACIKLAMA",      "IDNO",          "VERENSIRANO",   "CARIKOD",
             "CARIADI",       "OEM1",          "OEM2",          "OEM3",          "OEM4",
             "STOK_STOKNO",   "URETICIKODU",   "DIGERADI",      "DPKOD",         "ANAGRUP",
             "OZELKOD",       "PKOD",          "KALAN",         "RESIM"},
            lineColumns(),
            {
                {"SEC", T::Int32, 0, [](R r) { return QVariant(r.flag("l.sec") ? 1 : 0); }},
                {"VERILISTARIHI", T::Date, 0, "l.tarih"},
                {"TARIH", T::Date, 0, "l.tarih"},
                {"SAAT", T::String, 8, "l.saat"},
                {"IDNO", T::Int32, 0, "l.sirano"},
                {"SIPARISNO", T::Int32, 0, Fixed{0}},
                {"TESLIMID", T::Int32, 0, Fixed{0}},
                {"KARGOID", T::Int32, 0, Fixed{0}},
            }),
        lineInputs() + QList<const char *>{"l.sec"});
    return layout;
}

} // namespace

Table sepetTablosu(const Database &db, qint64 carino)
{
    const TableLayout<LineRow> &layout = sepetSpec();
    Table t = layout.table();
    if (carino <= 0)
        return t;
    // The inner joins drop any line whose stock or account row is missing. The user join is a left
    // join, so a line whose verenid matches no user still appears.
    Query q(db,
            QStringLiteral(
                "SELECT %1 FROM sepet l JOIN stoklar s ON s.stokno = l.stokno "
                "JOIN cariler c ON c.carino = l.carino LEFT JOIN kullanicilar u ON u.sirano = l.verenid "
                "WHERE l.carino = ? ORDER BY l.sirano")
                .arg(layout.select()),
            {carino});
    layout.appendAll(t, q);
    return t;
}

// Prices the stock for the account, then either merges into the basket line that already holds
// this stock or inserts a new one. Both paths write an audit record before committing.
qint64 sepeteEkle(const Database &db, qint64 veren, qint64 carino, qint64 stokno, double miktar,
                  std::optional<double> temsilciFiyati)
{
    Transaction tx(db);
    // The stock, the account's discounts and the basket line the stock
    // already has (the oldest one), in one read.
    Query s(db,
            QStringLiteral(
                "SELECT s.barkod, s.adi, s.listefiyat, s.kampfiyat, s.kampanya, s.kdv, s.kur, "
                "COALESCE(c.ind1, 0), COALESCE(c.ind2, 0), COALESCE(c.ind3, 0), "
                "COALESCE(c.ind4, 0), "
                "(SELECT MIN(b.sirano) FROM sepet b WHERE b.carino = ? AND b.stokno = s.stokno) "
                "FROM stoklar s LEFT JOIN cariler c ON c.carino = ? WHERE s.stokno = ? AND s.cekildi = 0"),
            {carino, carino, stokno});
    // Returns before any write, so nothing is committed.
    if (!s.next())
        return 0; // no such stock, or withdrawn from the catalogue
    StokFiyatGirdisi g;
    g.listeFiyat = s.value(2).toDouble();
    // The campaign price counts only when the stock's kampanya flag is non-zero; otherwise 0 goes
    // into the price calculation.
    g.kampanyaFiyat = s.value(4).toLongLong() != 0 ? s.value(3).toDouble() : 0.0;
    g.kdv = s.value(5).toDouble();
    Indirimler ind{};
    // With a carino of 0 or below the rates stay zero, even if a cariler row happens to match that
    // number.
    if (carino > 0)
        for (int i = 0; i < 4; ++i)
            ind[i] = s.value(7 + i).toDouble();
    const StokFiyati f = StokFiyatiHesapla(g, ind);
    double birimFiyat = f.fiyat;
    // The typed price is checked against the computed price f. A refusal answers 0 with nothing
    // written.
    if (temsilciFiyati) {
        const std::optional<double> kabul = TemsilciFiyatiKabul(*temsilciFiyati, f);
        if (!kabul)
            return 0;
        birimFiyat = *kabul;
    }
    // Barcode, name and currency rate are copied out here, because the statement's values cannot
    // be read once it is finished.
    const QVariantList stok{s.value(0), s.value(1), s.value(6)};
    // The MIN subquery is NULL when the account has no line for this stock, and NULL converts to 0
    // here.
    const qint64 mevcut = s.value(11).toLongLong();
    // SQLite refuses to commit while a statement is still open.
    s.raw().finish();
    // Merges into the oldest matching line: adding 2 to a line of 3 gives 5. The unit price is
    // overwritten only when a representative price was given; otherwise the line keeps its earlier
    // price. Discount rates are not touched.
    if (mevcut > 0) {
        if (temsilciFiyati)
            Query(db, QStringLiteral("UPDATE sepet SET miktar = miktar + ?, birimfiyat = ? WHERE sirano = ?"),
                  {miktar, birimFiyat, mevcut});
        else
            Query(db, QStringLiteral("UPDATE sepet SET miktar = miktar + ? WHERE sirano = ?"),
                  {miktar, mevcut});
        denetimKaydet(db, veren, carino, QStringLiteral("SEPET EKLE"),
                      QStringLiteral("SIRANO %1 %2 + %3, %4")
                          .arg(mevcut)
                          .arg(stok[0].toString())
                          .arg(miktar)
                          .arg(birimFiyat));
        tx.commit();
        return mevcut;
    }
    // A new line starts selected (sec = 1) and carries the rates and campaign flag from the price
    // calculation, plus today's date and time.
    Query ins(
        db,
        QStringLiteral("INSERT INTO sepet (carino, stokno, barkod, stokadi, miktar, birimfiyat, kdv, "
                       "indirimorani1, indirimorani2, indirimorani3, indirimorani4, kampanya, sec, verenid, "
                       "tarih, saat, kur) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?) "
                       "RETURNING sirano"),
        {carino, stokno, stok[0], stok[1], miktar, birimFiyat, g.kdv, f.ind[0], f.ind[1], f.ind[2], f.ind[3],
         f.k, veren, todayText(), timeText(), stok[2]});
    // Answers 0 if RETURNING yields no row.
    const qint64 sirano = ins.next() ? ins.value(0).toLongLong() : 0;
    ins.raw().finish();
    denetimKaydet(db, veren, carino, QStringLiteral("SEPET EKLE"),
                  QStringLiteral("SIRANO %1 %2 x %3, %4")
                      .arg(sirano)
                      .arg(stok[0].toString())
                      .arg(miktar)
                      .arg(birimFiyat));
    tx.commit();
    return sirano;
}

// Sets the quantity to miktar rather than adding to it. The audit detail reads like "SIRANO 12 ABC
// x 3 -> 5".
bool sepetMiktari(const Database &db, const Session &s, qint64 sirano, double miktar)
{
    Transaction tx(db);
    const auto satir = sepetSatiri(db, s, sirano);
    if (!satir)
        return false;
    Query(db, QStringLiteral("UPDATE sepet SET miktar = ? WHERE sirano = ?"), {miktar, sirano});
    denetimKaydet(db, s.user, satir->carino, QStringLiteral("SEPET MIKTAR"),
                  satir->tanim + QStringLiteral(" -> %1").arg(miktar));
    tx.commit();
    return true;
}

bool sepetSatiriniSil(const Database &db, const Session &s, qint64 sirano)
{
    Transaction tx(db);
    const auto satir = sepetSatiri(db, s, sirano);
    if (!satir)
        return false;
    Query(db, QStringLiteral("DELETE FROM sepet WHERE sirano = ?"), {sirano});
    denetimKaydet(db, s.user, satir->carino, QStringLiteral("SEPET SIL"), satir->tanim);
    tx.commit();
    return true;
}

// Runs with no transaction, lock or audit record. A line that is missing or out of reach is
// silently left unchanged.
void sepetSecimi(const Database &db, const Session &s, qint64 sirano, bool secili)
{
    Query(db,
          QStringLiteral("UPDATE sepet SET sec = ? WHERE sirano = ? AND ") +
              accountScope(s, QStringLiteral("sepet.carino")),
          {secili ? 1 : 0, sirano});
}

// Filters by carino alone, with no session scope. The audit record is written only when at least
// one line was deleted.
qint64 sepetiBosalt(const Database &db, qint64 kullanici, qint64 carino)
{
    Transaction tx(db);
    Query q(db, QStringLiteral("DELETE FROM sepet WHERE carino = ?"), {carino});
    const qint64 silinen = q.numRowsAffected();
    if (silinen > 0)
        denetimKaydet(db, kullanici, carino, QStringLiteral("SEPET BOSALT"),
                      QStringLiteral("%1 satir").arg(silinen));
    tx.commit();
    return silinen;
}

// Counted for carino alone, with no session scope.
qint64 sepetSatirSayisi(const Database &db, qint64 carino)
{
    return Query(db, QStringLiteral("SELECT COUNT(*) FROM sepet WHERE carino = ?"), {carino})
        .scalar(0)
        .toLongLong();
}

// Each account is counted once, however many lines it has.
qint64 sepetliCariSayisi(const Database &db, const Session &s)
{
    return Query(db, QStringLiteral("SELECT COUNT(DISTINCT b.carino) FROM sepet b WHERE ") +
                         accountScope(s, QStringLiteral("b.carino")))
        .exec()
        .scalar(0)
        .toLongLong();
}

} // namespace kolvar::server
