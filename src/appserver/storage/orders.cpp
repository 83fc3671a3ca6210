#include "orders.h"

#include "database.h"
#include "linecolumns.h"

#include <QHash>

namespace kolvar::server {

namespace {

void binds(Query &q, const QVariantList &baglar)
{
    for (const QVariant &b : baglar)
        q.bind(b);
}

const TableSpec<LineRow> &satirSpec()
{
    using T = ColumnType;
    using R = const LineRow &;
    static const TableSpec<LineRow> spec(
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
    return spec;
}

const TableSpec<> &siparisSpec()
{
    using T = ColumnType;
    using R = const SqlRow &;
    // VERGI, NETTUTAR and TUTAR are summed from the lines afterwards.
    static const TableSpec<> spec({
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
    return spec;
}

} // namespace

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

Table siparisSatirTablosu(const Database &db, const QString &kosul, const QVariantList &baglar)
{
    const TableSpec<LineRow> &spec = satirSpec();
    Table t = spec.table();
    Query q(db, QStringLiteral("SELECT %1 FROM siparis_satirlari l JOIN siparisler o ON o.idno = l.idno "
                               "JOIN stoklar s ON s.stokno = l.stokno JOIN cariler c ON c.carino = l.carino "
                               "LEFT JOIN kullanicilar u ON u.sirano = l.verenid "
                               "LEFT JOIN teslim_cinsleri tc ON tc.id = o.teslimid "
                               "LEFT JOIN kargo_cinsleri kc ON kc.id = o.kargoid "
                               "WHERE %2 ORDER BY o.idno DESC, l.sirano")
                    .arg(spec.select(), kosul));
    binds(q, baglar);
    q.exec();
    spec.appendAll(t, q);
    return t;
}

Table siparisTablosu(const Database &db, const QString &kosul, const QVariantList &baglar)
{
    const TableSpec<> &spec = siparisSpec();
    Table t = spec.table();
    Query q(db, QStringLiteral(
                    "SELECT %1 FROM siparisler o JOIN cariler c ON c.carino = o.carino "
                    "LEFT JOIN kullanicilar u ON u.sirano = o.verenid "
                    "LEFT JOIN teslim_cinsleri tc ON tc.id = o.teslimid "
                    "LEFT JOIN kargo_cinsleri kc ON kc.id = o.kargoid "
                    "LEFT JOIN kargolar k ON k.id = o.kargoyeni "
                    "LEFT JOIN saticilar st ON st.satici_no = c.satici_no WHERE %2 ORDER BY o.idno DESC")
                    .arg(spec.select(), kosul));
    binds(q, baglar);
    q.exec();
    QHash<qint64, int> satirlar;
    const int cIdno = t.columnIndex(u"IDNO"), cVergi = t.columnIndex(u"VERGI"),
              cNet = t.columnIndex(u"NETTUTAR"), cTutar = t.columnIndex(u"TUTAR");
    while (q.next()) {
        const int r = spec.append(t, spec.read(q));
        satirlar.insert(t.integer(r, cIdno), r);
    }
    if (satirlar.isEmpty())
        return t;
    // Totals from the lines, with the same line arithmetic as the basket.
    SelectList secim;
    for (const char *e : lineInputs())
        secim.add(e);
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
        if (it == satirlar.cend())
            continue;
        const int r = *it;
        t.setReal(r, cVergi, ParaYuvarla(t.real(r, cVergi) + satir.st.vergiTutari));
        t.setReal(r, cNet, ParaYuvarla(t.real(r, cNet) + satir.st.netTutar));
        t.setReal(r, cTutar, ParaYuvarla(t.real(r, cTutar) + satir.st.tutar));
    }
    return t;
}

} // namespace kolvar::server
