/*
 * Describes the columns, look and footer sums of the order-line grids and of the previous-orders
 * grid. Each column comes from a Tanim row whose Gorunum gives both visibility and whether the
 * user is offered the column. Its weight is copied into the grid column as it is.
 * SiparisSatirKolonlari builds one list for the several line grids, and the SatirIzgarasi value
 * adds, drops or hides columns; list order is column order. OncekiGorunumu starts from the
 * order-line look and only turns on word wrap.
 */
#include "siparisayrintikolonlari.h"

#include <platform/grid/ikonlar.h>

namespace kolvar {

namespace {

enum Gorunum { Gorunur, Sunulan, Gizli }; // shown; hidden but offered; hidden and not offered

struct Tanim {
    const char *field;
    const char *caption;
    Gorunum gorunum;
    int weight;
};

GridColumn kolon(const Tanim &t)
{
    GridColumn c;
    c.field = QLatin1String(t.field);
    c.caption = QString::fromUtf8(t.caption);
    c.visible = t.gorunum == Gorunur;
    c.offered = t.gorunum != Gizli;
    c.weight = t.weight;
    return c;
}

GridColumn durumKolonu(Gorunum g)
{
    // DURUM shows a centered icon per value instead of text.
    GridColumn c = kolon({"DURUM", "Durum", g, 1});
    c.kind = CellKind::Icon;
    c.icons = DurumIkonlari();
    c.alignment = Qt::AlignCenter;
    return c;
}

} // namespace

QList<GridColumn> SiparisSatirKolonlari(SatirIzgarasi izgara)
{
    // When neither is set, the list keeps the status and the hidden columns of the non-detail
    // grids and the four offered discount rates of the non-movement grids.
    const bool ayrinti = izgara == SatirIzgarasi::Ayrinti;
    const bool hareket = izgara == SatirIzgarasi::Hareket;
    QList<GridColumn> k;
    for (const Tanim &t : std::initializer_list<Tanim>{
             {"VERILISTARIHI", "Sipariş Tarihi", Gorunur, 1},
             {"BARKOD", "Barkod", Gorunur, 2},
             {"FINISHKOD", "FinishKod", Gorunur, 2},
             {"OEMNO", "OEMNo", Gorunur, 2},
             {"STOKADI", "Stok Açıklama", Gorunur, 3},
             {"MIKTAR", "Miktar", Gorunur, 1},
             {"BIRIMFIYAT", "Birim Fiyat", Gorunur, 1},
             {"TUTAR", "Tutar", Gorunur, 1},
         })
        k << kolon(t);
    // All orders show the first discount rate itself instead of the text of
    // all four.
    if (hareket)
        k << kolon({"INDIRIMORANI1", "İn.Oranı%", Gorunur, 1});
    else
        k << kolon({"INDIRIMYAZI", "İn.Oranı%", Gorunur, 2});
    for (const Tanim &t : std::initializer_list<Tanim>{
             {"NETBIRIMFIYAT", "Net Fiyat", Gorunur, 1},
             {"KDV", "", Gorunur, 1},
             {"VERGITUTARI", "Vergi Tutarı", Gorunur, 1},
             {"NETTUTAR", "Net Tutar", Gorunur, 1},
             {"VEREN", "Veren", Gorunur, 1},
             {"TESLIMEDILEN", "Teslim Edilen", Gorunur, 1},
             {"KALAN", "Kalan Bakiye", Gorunur, 1},
         })
        k << kolon(t);
    // The detail grid gets no status column and none of the four hidden columns below.
    if (!ayrinti) {
        k << durumKolonu(Gorunur);
        for (const Tanim &t : std::initializer_list<Tanim>{
                 {"ILKFIYAT", "İlk Fiyat", Gizli, 1},
                 {"ELDEKI", "Eldeki", Gizli, 1},
                 {"ALINANSIPARIS", "", Gizli, 1},
                 {"VERILENSIPARIS", "", Gizli, 1},
             })
            k << kolon(t);
    }

    // The detail grid offers the order number with weight 0; the others hide it with weight 1.
    k << kolon({"SIPARISNO", "Sipariş No", ayrinti ? Sunulan : Gizli, ayrinti ? 0 : 1});
    k << kolon({"TARIH", "Tarih", Sunulan, 1});
    // INDIRIMORANI1 appears once: shown early for hareket and offered here otherwise. hareket also
    // hides rates 2 and 3 and drops rate 4.
    if (!hareket)
        k << kolon({"INDIRIMORANI1", "İn.Oranı%", Sunulan, 1});
    k << kolon({"INDIRIMORANI2", "", hareket ? Gizli : Sunulan, 1});
    k << kolon({"INDIRIMORANI3", "", hareket ? Gizli : Sunulan, 1});
    if (!hareket)
        k << kolon({"INDIRIMORANI4", "", Sunulan, 1});
    for (const Tanim &t : std::initializer_list<Tanim>{
             {"KUR", "Kur", Sunulan, 1},
             {"SAAT", "Saat", Sunulan, 1},
             {"ACIKLAMA", "Açıklama", Sunulan, 1},
             {"OEM1", "", Sunulan, 1},
             {"OEM2", "", Sunulan, 1},
             {"OEM3", "", Sunulan, 1},
             {"OEM4", "", Sunulan, 1},
             {"DIGERADI", "", Sunulan, 1},
             {"DPKOD", "", Sunulan, 1},
             {"MARKA", "Marka", Sunulan, 1},
             {"MODEL", "Model", Sunulan, 1},
             {"ANAGRUP", "Ana Grup", Sunulan, 1},
             {"OZELKOD", "Özel Kod", Sunulan, 1},
             {"PKOD", "", Sunulan, 1},
         })
        k << kolon(t);

    for (const Tanim &t : std::initializer_list<Tanim>{
             {"SIRANO", "", Gizli, 1},
             {"CARINO", "", Gizli, 1},
             {"AKTAR", "", Gizli, 1},
             {"STOKNO", "", Gizli, 1},
             {"INDIRIMTUTAR", "İndirim Tutar", Gizli, 1},
             {"KURTL", "", Gizli, 1},
             {"VERENIDNO", "", Gizli, 1},
             {"TESLIMID", "", Gizli, 1},
             {"KARGOID", "", Gizli, 1},
             {"IDNO", "", Gizli, 1},
             {"VERENSIRANO", "", Gizli, 1},
         })
        k << kolon(t);
    // The captions are empty in the detail grid, and these columns stay hidden either way.
    k << kolon({"CARIKOD", ayrinti ? "" : "Cari Kod", Gizli, 1});
    k << kolon({"CARIADI", ayrinti ? "" : "Cari Adı", Gizli, 1});
    for (const Tanim &t : std::initializer_list<Tanim>{
             {"STOK_STOKNO", "", Gizli, 1},
             {"URETICIKODU", "", Gizli, 1},
             {"TESLIM", "", Gizli, 1},
             {"KARGO", "", Gizli, 1},
         })
        k << kolon(t);
    // STOKHAR_NO exists only in the non-detail grids.
    if (!ayrinti)
        k << kolon({"STOKHAR_NO", "", Gizli, 1});
    return k;
}

GridLook SiparisSatirGorunumu()
{
    GridLook g;
    g.evenRow = QColor(254, 246, 254);
    g.oddRow = QColor(244, 249, 255);
    g.header = QColor(255, 0, 0);
    g.headerText = Qt::white;
    g.headerFont.setBold(true);
    // Rows and header are 40 high and the footer is on for the sums of SiparisSatirOzetleri.
    g.rowHeight = 40;
    g.headerHeight = 40;
    g.focusRect = false;
    g.showFooter = true;
    return g;
}

QList<GridSummary> SiparisSatirOzetleri()
{
    // The footer counts the rows under VERILISTARIHI and sums MIKTAR and KALAN.
    return {{QStringLiteral("VERILISTARIHI"), SummaryKind::Count},
            {QStringLiteral("MIKTAR"), SummaryKind::Sum},
            {QStringLiteral("KALAN"), SummaryKind::Sum}};
}

QList<GridColumn> OncekiKolonlari()
{
    QList<GridColumn> k;
    for (const Tanim &t : std::initializer_list<Tanim>{
             {"CARINO", "", Gizli, 1},
             {"IDNO", "Sipariş No", Gorunur, 1},
             {"TARIH", "Tarih", Gorunur, 1},
             {"KUR", "Kur", Gizli, 1},
             {"KURTL", "Kur TL", Gizli, 1},
             {"VERENIDNO", "", Gizli, 1},
             {"KARGO", "Kargo Türü", Gorunur, 1},
             {"TESLIM", "Teslim", Gorunur, 1},
             {"VEREN", "Veren", Gorunur, 1},
             {"CARIKOD", "Cari Kod", Sunulan, 1},
             {"CARIADI", "Cari Adı", Sunulan, 1},
             {"VERGI", "Vergi Tutarı", Gorunur, 1},
             {"NETTUTAR", "Net Tutar", Gorunur, 1},
             {"TUTAR", "Tutar", Gorunur, 1},
             {"DURUM", "Durum", Gorunur, 1},
             {"KARGOADI", "Kargo Adı", Gorunur, 1},
             {"VERENINNOTU", "Verenin Notu", Gorunur, 1},
             {"ALANNOTU", "Alanın Notu", Gorunur, 1},
         })
        k << kolon(t);
    // The two note columns become memo cells after the list is built, and they pair with wordWrap
    // in OncekiGorunumu.
    for (GridColumn &c : k) {
        if (c.field == u"VERENINNOTU" || c.field == u"ALANNOTU")
            c.kind = CellKind::Memo;
    }
    return k;
}

GridLook OncekiGorunumu()
{
    // It keeps the line grid's colors, 40-high rows and footer.
    GridLook g = SiparisSatirGorunumu();
    g.wordWrap = true; // the two note columns
    return g;
}

} // namespace kolvar
