/*
 * Finds, lists and prices catalogue stocks. stokAra runs up to four searches in turn (exact code,
 * code prefix, name/brand/model prefix for short texts, then contained terms). Each adds only
 * stock numbers not already found, so the result keeps the earliest and best match order.
 * stokTablosu then fetches those stocks in chunks and puts them back in the caller's order. It
 * builds one StockRow per stock, whose prices are computed once from the account's rates and read
 * by the layout's computed columns. The remaining functions answer settings, special lists,
 * pictures and the distinct pickers' texts.
 */
#include "stocks.h"

#include "aramametni.h"
#include "database.h"
#include "linecolumns.h"
#include "schema.h"
#include "tablelayout.h"

#include <QHash>
#include <QSet>

namespace kolvar::server {

namespace {

// Fallback for aramaSiniri when the setting gives no positive number.
constexpr int kVarsayilanSinir = 500;
// Cap on results for texts of one or two characters; for example, a limit of 500 becomes 100.
constexpr int kKisaMetinSiniri = 100;

// The first text after every text that starts with `onek` (for a range scan
// on an index of codes).
QString onekSonu(const QString &onek)
{
    // Raises the last character by one code point, so `k >= onek AND k < onekSonu(onek)` selects
    // exactly the texts with that prefix. It needs a non-empty `onek`; stokAra returns before this
    // when its code is empty.
    QString son = onek;
    son[son.size() - 1] = QChar(son.at(son.size() - 1).unicode() + 1);
    return son;
}

// Keeps the first occurrence of each stock number. Later searches that hit the same stock do not
// move it down or duplicate it.
void ekle(QList<qint64> &liste, QSet<qint64> &gorulen, qint64 stokno)
{
    if (!gorulen.contains(stokno)) {
        gorulen.insert(stokno);
        liste.append(stokno);
    }
}

// Each condition starts with " AND " so it can follow any WHERE clause as is. Each value is pushed
// onto `baglar` in the same order as its placeholder. An empty result means no filter, which
// stokAra uses to decide whether to join stoklar.
QString suzgecKosulu(const StokSuzgeci &s, QVariantList &baglar)
{
    QString k;
    if (!s.departman.isEmpty()) {
        k += QStringLiteral(" AND s.departman = ?");
        baglar << s.departman;
    }
    if (!s.anaGrup.isEmpty()) {
        k += QStringLiteral(" AND s.anagrup = ?");
        baglar << s.anaGrup;
    }
    if (!s.altGrup.isEmpty()) {
        k += QStringLiteral(" AND s.altgrup = ?");
        baglar << s.altGrup;
    }
    if (s.kampanya)
        k += QStringLiteral(" AND s.kampanya = 1 AND s.kampfiyat > 0");
    if (s.yeni)
        k += QStringLiteral(" AND s.yeni = 1");
    if (s.stokta)
        k += QStringLiteral(" AND s.durum = 1");
    if (s.resimli)
        k += QStringLiteral(" AND EXISTS (SELECT 1 FROM stok_resimleri r WHERE r.stokno = s.stokno)");
    return k;
}

// `sql` run with the binds of a list built at run time.
Query calistir(const Database &db, const QString &sql, const QVariantList &baglar)
{
    // Binds are positional, so `baglar` must follow the order of the `?` marks in `sql`.
    Query q(db, sql);
    for (const QVariant &b : baglar)
        q.bind(b);
    q.exec();
    return q;
}

void sorgula(const Database &db, const QString &sql, const QVariantList &baglar, QList<qint64> &liste,
             QSet<qint64> &gorulen)
{
    Query q = calistir(db, sql, baglar);
    while (q.next())
        ekle(liste, gorulen, q.value(0).toLongLong());
}

// A stock priced for one account's rates.
struct StockRow : SqlRow {
    // Prices are computed once per row here, so the many computed price columns below read `f`
    // instead of each recalculating.
    StockRow(const SqlRow &r, const Indirimler &cari) : SqlRow(r), f(fiyat(r, cari)) {}
    static StokFiyati fiyat(const SqlRow &r, const Indirimler &cari)
    {
        StokFiyatGirdisi g;
        g.listeFiyat = r.real("s.listefiyat");
        // A stock whose campaign flag is off is priced with a campaign price of 0, whatever
        // kampfiyat holds.
        g.kampanyaFiyat = r.flag("s.kampanya") ? r.real("s.kampfiyat") : 0.0;
        g.kdv = r.real("s.kdv");
        return StokFiyatiHesapla(g, cari);
    }
    StokFiyati f;
};

const TableLayout<StockRow> &stokSpec()
{
    using T = ColumnType;
    using R = const StockRow &;
    // Built once on first call and shared by every stock table. The own list overrides same-named
    // entries of stockColumns; names missing from both make pickColumns throw. The trailing inputs
    // put the raw price fields into the SELECT list. Without them, fiyat and the Y column would
    // make SqlRow::value throw, since no column selects them directly.
    static const TableLayout<StockRow> layout(
        pickColumns<StockRow>(
            {"DURUM",          "OEM1",        "OEM2",      "OEM3",
             "BARKOD",         "ADI",         "OEM4",      "STOK_STOKNO",
             "FINISHKOD",      "URETICIKODU", "RESIM",     "BARKOD_BARKODNO",
             "DIGERADI",       "DPKOD",       "OEMNO",     "BIRIM",
             "MARKA",          "MODEL",       "ANAGRUP",   "OZELKOD",
             "KALAN",          "PKOD",        "KDV",       "ALINANSIPARIS",
             "VERILENSIPARIS", "LISTEFIYAT1", "KAMPFIYAT", "FIYAT",
             "ESKIFIYAT",      "Y",           "K",         "INDIRIM",
             "INDIRIMYAZI",    "NETFIYAT",    "KDVDAHIL",  "IND1",
             "IND2",           "IND3",        "IND4",      "ALTGRUP",
             "DEPARTMAN"},
            stockColumns<StockRow>(),
            {
                {"BARKOD", T::String, 50, "s.barkod"},
                {"ADI", T::String, 100, "s.adi"},
                {"STOK_STOKNO", T::Int32, 0, "s.stokno"},
                {"BARKOD_BARKODNO", T::Int64, 0, "s.barkodno"},
                {"BIRIM", T::String, 10, "s.birim"},
                {"KDV", T::Double, 0, "s.kdv"},
                {"ALINANSIPARIS", T::Double, 0, "s.alinansiparis"},
                {"VERILENSIPARIS", T::Double, 0, "s.verilensiparis"},
                {"LISTEFIYAT1", T::Double, 0, [](R r) { return QVariant(r.f.listeFiyat1); }},
                {"KAMPFIYAT", T::Double, 0, [](R r) { return QVariant(r.f.kampFiyat); }},
                {"FIYAT", T::Double, 0, [](R r) { return QVariant(r.f.fiyat); }},
                {"ESKIFIYAT", T::Double, 0, [](R r) { return QVariant(r.f.eskiFiyat); }},
                {"Y", T::Int32, 0, [](R r) { return QVariant(r.flag("s.yeni") ? 1 : 0); }},
                {"K", T::Int32, 0, [](R r) { return QVariant(r.f.k); }},
                {"INDIRIM", T::Double, 0, [](R r) { return QVariant(r.f.indirim); }},
                {"INDIRIMYAZI", T::String, 50, [](R r) { return QVariant(r.f.indirimYazi); }},
                {"NETFIYAT", T::Double, 0, [](R r) { return QVariant(r.f.netFiyat); }},
                {"KDVDAHIL", T::Double, 0, [](R r) { return QVariant(r.f.kdvDahil); }},
                {"IND1", T::Double, 0, [](R r) { return QVariant(r.f.ind[0]); }},
                {"IND2", T::Double, 0, [](R r) { return QVariant(r.f.ind[1]); }},
                {"IND3", T::Double, 0, [](R r) { return QVariant(r.f.ind[2]); }},
                {"IND4", T::Double, 0, [](R r) { return QVariant(r.f.ind[3]); }},
                {"ALTGRUP", T::String, 50, "s.altgrup"},
                {"DEPARTMAN", T::String, 50, "s.departman"},
            }),
        {"s.listefiyat", "s.kampfiyat", "s.kampanya", "s.yeni"});
    return layout;
}

// The first column of every row.
QStringList metinler(const Database &db, const QString &sql, const QVariantList &baglar = {})
{
    // Each row's first column as text, in the query's order.
    Query q = calistir(db, sql, baglar);
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

int aramaSiniri(const Database &db)
{
    // A missing or non-numeric setting, or one of 0 or less, falls back to 500.
    Query q(db, QStringLiteral("SELECT deger FROM ayarlar WHERE anahtar = 'arama_limit'"));
    q.exec();
    bool ok = false;
    const int n = q.scalar().toString().toInt(&ok);
    return ok && n > 0 ? n : kVarsayilanSinir;
}

QList<qint64> stokAra(const Database &db, const QString &metin, int sinir)
{
    return stokAra(db, metin, sinir, StokSuzgeci{});
}

QList<qint64> stokAra(const Database &db, const QString &metin, int sinir, const StokSuzgeci &suzgec)
{
    // `liste` keeps the order found; `gorulen` answers membership for ekle.
    QList<qint64> liste;
    QSet<qint64> gorulen;
    // An empty compressed code, or a limit of 0 or less, gives an empty list.
    const QString kod = KodSikistir(metin);
    if (kod.isEmpty() || sinir <= 0)
        return liste;
    // One or two letters match thousands of codes; the first page is all
    // anybody reads of them.
    if (kod.size() < 3)
        sinir = std::min(sinir, kKisaMetinSiniri);

    QVariantList suzgecBaglari;
    const QString suzgecSql = suzgecKosulu(suzgec, suzgecBaglari);
    // Without a filter only the code table is needed. With one, the conditions name alias `s`, so
    // stoklar is joined under it.
    const QString kodKaynak = suzgecSql.isEmpty()
                                  ? QStringLiteral("stok_kodlari k")
                                  : QStringLiteral("stok_kodlari k JOIN stoklar s ON s.stokno = k.stokno");
    // Room left under the limit, recomputed after each search.
    auto kalan = [&] { return sinir - int(liste.size()); };

    // 1. exact code
    {
        QVariantList b{kod};
        b += suzgecBaglari;
        // Nothing has been found yet, so this limit is the whole `sinir`.
        b << kalan();
        sorgula(db,
                QStringLiteral("SELECT k.stokno FROM %1 WHERE k.kod = ?%2 ORDER BY k.stokno LIMIT ?")
                    .arg(kodKaynak, suzgecSql),
                b, liste, gorulen);
    }
    // 2. codes that start with the text (a range scan of the code index)
    if (kalan() > 0) {
        // `kod` and onekSonu(kod) bound the prefix range of the code index.
        QVariantList b{kod, onekSonu(kod)};
        b += suzgecBaglari;
        // This is always `sinir`, not the room left. Rows already taken by the exact search come
        // back again here and are dropped by ekle, so asking for only the room left could return
        // fewer new stocks than fit.
        b << kalan() + int(liste.size());
        sorgula(db,
                QStringLiteral("SELECT k.stokno FROM %1 WHERE k.kod >= ? AND k.kod < ?%2 LIMIT ?")
                    .arg(kodKaynak, suzgecSql),
                b, liste, gorulen);
    }
    // 2b. one or two letters: also names, brands and models that begin with
    // them (a range scan of each column's prefix index)
    if (kod.size() < 3) {
        // Each prefix column is tried in turn until the limit is reached. Its key expression comes
        // from the database dialect, and rows are ordered by that key and then by stock number.
        for (const QString &sutun : stokOnekSutunlari()) {
            if (kalan() <= 0)
                break;
            const QString anahtar = db.dialect().searchPrefixKey(QStringLiteral("s.") + sutun);
            QVariantList b{kod, onekSonu(kod)};
            b += suzgecBaglari;
            // `sinir` again, for the same reason as in the code prefix search.
            b << kalan() + int(liste.size());
            sorgula(
                db,
                QStringLiteral("SELECT s.stokno FROM stoklar s WHERE %1 >= ? AND %1 < ? AND s.cekildi = 0%2 "
                               "ORDER BY %1, s.stokno LIMIT ?")
                    .arg(anahtar, suzgecSql),
                b, liste, gorulen);
        }
    }
    // 3. contained anywhere: the whole text as one code, or every word of it
    if (kalan() > 0) {
        // At most two searches: the whole code when it has three or more characters, and the words
        // of three or more characters when the folded text has several words. For example, with
        // words of 4, 2 and 5 characters, only the two long words become terms, matched together.
        QList<QStringList> aramalar;
        if (kod.size() >= 3)
            aramalar << QStringList{kod};
        const QStringList kelimeler = KelimeKatla(metin).split(u' ', Qt::SkipEmptyParts);
        if (kelimeler.size() > 1) {
            QStringList uzun;
            for (const QString &k : kelimeler)
                if (k.size() >= 3)
                    uzun << k;
            if (!uzun.isEmpty())
                aramalar << uzun;
        }
        for (const QStringList &terimler : aramalar) {
            if (kalan() <= 0)
                break;
            if (suzgecSql.isEmpty()) {
                // Without a filter, the dialect supplies both the SQL and the binds for the term
                // search.
                QVariantList b = db.dialect().searchTermsBinds(terimler);
                b << kalan() + int(liste.size());
                sorgula(db, db.dialect().searchCandidatesSql(int(terimler.size())), b, liste, gorulen);
                continue;
            }
            // With a filter: the index condition per term, the filter on
            // the stock row.
            QStringList kosullar;
            QVariantList b;
            for (const QString &t : terimler) {
                // One contains condition per term, all joined with AND, so every term must match.
                kosullar << db.dialect().searchContains(QStringLiteral("?"));
                b << t;
            }
            b += suzgecBaglari;
            b << kalan() + int(liste.size());
            // The filter conditions use alias `s`, so the stock table is joined to itself under
            // that alias.
            sorgula(db,
                    QStringLiteral(
                        "SELECT stoklar.stokno FROM stoklar JOIN stoklar s ON s.stokno = stoklar.stokno "
                        "WHERE %1%2 LIMIT ?")
                        .arg(kosullar.join(QLatin1String(" AND ")), suzgecSql),
                    b, liste, gorulen);
        }
    }
    // Each search may fetch up to `sinir` rows, so new stocks can overshoot. For example, with
    // `sinir` 10, 2 exact hits and 9 new prefix hits make 11, which is cut back to 10 here.
    if (liste.size() > sinir)
        liste.resize(sinir);
    return liste;
}

QList<qint64> yeniStoklar(const Database &db, int sinir)
{
    QList<qint64> liste;
    // Newest additions first; stock number breaks ties between equal timestamps.
    Query q(
        db,
        QStringLiteral(
            "SELECT stokno FROM stoklar WHERE yeni = 1 AND cekildi = 0 ORDER BY eklenme DESC, stokno DESC "
            "LIMIT ?"),
        {sinir});
    while (q.next())
        liste << q.value(0).toLongLong();
    return liste;
}

QList<qint64> kampanyaliStoklar(const Database &db, int sinir)
{
    QList<qint64> liste;
    // Only campaign stocks with a positive campaign price that are not withdrawn, ordered by
    // barcode.
    Query q(db,
            QStringLiteral("SELECT stokno FROM stoklar WHERE kampanya = 1 AND kampfiyat > 0 AND cekildi = 0 "
                           "ORDER BY barkod, stokno "
                           "LIMIT ?"),
            {sinir});
    while (q.next())
        liste << q.value(0).toLongLong();
    return liste;
}

Indirimler cariIndirimleri(const Database &db, qint64 carino)
{
    Indirimler ind{0, 0, 0, 0};
    // Numbers of 0 or less skip the query and give all-zero rates.
    if (carino <= 0)
        return ind;
    Query q(db, QStringLiteral("SELECT ind1, ind2, ind3, ind4 FROM cariler WHERE carino = ?"), {carino});
    // An unknown account finds no row and keeps the zeros.
    if (q.next())
        for (int i = 0; i < 4; ++i)
            ind[i] = q.value(i).toDouble();
    return ind;
}

Table stokTablosu(const Database &db, const QList<qint64> &stoknolar, const Indirimler &ind)
{
    const TableLayout<StockRow> &layout = stokSpec();
    Table t = layout.table();
    if (stoknolar.isEmpty())
        return t;

    // Rows come back in index order; put them into the caller's order.
    QHash<qint64, int> sira;
    // Maps each stock number to its position in the caller's list.
    for (int i = 0; i < stoknolar.size(); ++i)
        sira.insert(stoknolar[i], i);
    // Position of the stock number in each read row, used to look up that row's caller position.
    const int cStokno = layout.selectList().indexOf("s.stokno");
    struct Satir {
        int sira;
        QVariantList v;
    };
    QList<Satir> satirlar;
    satirlar.reserve(stoknolar.size());
    // The IN list is split into chunks of at most 400 placeholders. For example, 1000 numbers run
    // as queries of 400, 400 and 200.
    constexpr int kParca = 400;
    for (int bas = 0; bas < stoknolar.size(); bas += kParca) {
        const int n = std::min(kParca, int(stoknolar.size()) - bas);
        QString yer = QStringLiteral("?");
        for (int i = 1; i < n; ++i)
            yer += QStringLiteral(",?");
        Query q(db,
                QStringLiteral("SELECT %1 FROM stoklar s WHERE s.stokno IN (%2)").arg(layout.select(), yer));
        for (int i = 0; i < n; ++i)
            q.bind(stoknolar[bas + i]);
        q.exec();
        while (q.next()) {
            QVariantList v = layout.read(q);
            // Every returned row comes from this chunk's numbers, so the lookup finds the position
            // bound for it.
            const int at = sira.value(v[cStokno].toLongLong());
            satirlar.append({at, std::move(v)});
        }
    }
    // Restores the caller's order across all chunks, since the database returns rows in its own
    // order.
    std::sort(satirlar.begin(), satirlar.end(),
              [](const Satir &a, const Satir &b) { return a.sira < b.sira; });
    t.reserve(int(satirlar.size()));
    for (const Satir &s : satirlar)
        layout.append(t, s.v, ind);
    return t;
}

QByteArray stokResmi(const Database &db, qint64 stokno)
{
    Query q(db, QStringLiteral("SELECT resim FROM stok_resimleri WHERE stokno = ?"), {stokno});
    // No picture row gives an empty byte array.
    return q.next() ? q.value(0).toByteArray() : QByteArray();
}

QStringList departmanlar(const Database &db)
{
    // Blank departments are excluded and the list is sorted; anaGruplar and altGruplar follow the
    // same pattern.
    return metinler(
        db,
        QStringLiteral("SELECT DISTINCT departman FROM stoklar WHERE departman <> '' ORDER BY departman"));
}

QStringList anaGruplar(const Database &db)
{
    return metinler(
        db, QStringLiteral("SELECT DISTINCT anagrup FROM stoklar WHERE anagrup <> '' ORDER BY anagrup"));
}

QStringList altGruplar(const Database &db, const QString &anaGrup)
{
    return metinler(db,
                    QStringLiteral("SELECT DISTINCT altgrup FROM stoklar WHERE anagrup = ? AND altgrup <> '' "
                                   "ORDER BY altgrup"),
                    {anaGrup});
}

} // namespace kolvar::server
