/*
 * Describes the basket grid as plain values: the column set, its look and its footer summaries.
 * The basket tab hands all three to its DataGrid. A column is offered to the user only when it has
 * a caption. The select column is the one exception: it has a caption but is never offered.
 * Columns that start hidden can later be shown or hidden by the account's view.
 */
#include "sepetkolonlari.h"

#include <platform/grid/ikonlar.h>

namespace kolvar {

namespace {

// Builds one column from a field name, a caption, starting visibility, a width weight and a cell
// kind. Text is the default kind. A caption-less column, such as SIRANO, comes out hidden from the
// user's column choice as well as from the grid.
GridColumn kolon(const char *field, const QString &caption, bool visible, int weight,
                 CellKind kind = CellKind::Text)
{
    GridColumn c;
    c.field = QLatin1String(field);
    c.caption = caption;
    c.visible = visible;
    // A column without a caption has nothing to offer the user.
    c.offered = !caption.isEmpty();
    c.weight = weight;
    c.kind = kind;
    return c;
}

} // namespace

QList<GridColumn> SepetKolonlari()
{
    // The select column is a check box. It has a caption, so kolon marks it offered, and that is
    // turned off here so the user cannot hide it.
    GridColumn sec = kolon("SEC", kSecBasligi, true, 1, CellKind::Check);
    sec.offered = false;
    sec.alignment = Qt::AlignCenter;
    // DURUM draws an icon from DurumIkonlari for each value instead of its text.
    GridColumn durum = kolon("DURUM", QStringLiteral("Durum"), true, 1, CellKind::Icon);
    durum.icons = DurumIkonlari();
    durum.alignment = Qt::AlignCenter;

    // The columns a basket line shows by default, along with the hidden ones that sit between
    // them. SIRANO and STOKNO carry no caption, so they stay out of sight and out of the choice.
    // The tab still reads SIRANO to address a line on the server.
    QList<GridColumn> k{
        sec,
        kolon("VERILISTARIHI", QStringLiteral("Sipariş Tarihi"), true, 1),
        kolon("SIRANO", {}, false, 1),
        kolon("STOKNO", {}, false, 1),
        kolon("BARKOD", QStringLiteral("Barkod"), true, 2),
        kolon("FINISHKOD", QStringLiteral("FinishKod"), true, 2),
        kolon("OEMNO", QStringLiteral("OEMNo"), true, 2),
        kolon("STOKADI", QStringLiteral("Stok Açıklama"), true, 3),
        kolon("MIKTAR", QStringLiteral("Miktar"), true, 1),
        kolon("BIRIMFIYAT", QStringLiteral("Birim Fiyat"), true, 1),
        kolon("TUTAR", QStringLiteral("Tutar"), false, 1),
        kolon("INDIRIMYAZI", QStringLiteral("İndirim Oran"), true, 2),
        kolon("INDIRIMORANI1", QStringLiteral("İndirim Oranı %"), false, 1),
        kolon("INDIRIMORANI2", {}, false, 1),
        kolon("INDIRIMORANI3", {}, false, 1),
        kolon("INDIRIMORANI4", {}, false, 1),
        kolon("INDIRIMTUTAR", QStringLiteral("İndirim Tutar"), false, 1),
        kolon("NETBIRIMFIYAT", QStringLiteral("Net Fiyat"), true, 1),
        kolon("KDV", {}, false, 1),
        kolon("VERGITUTARI", QStringLiteral("Vergi Tutarı"), false, 1),
        kolon("NETTUTAR", QStringLiteral("Net Tutar"), true, 1),
        kolon("VEREN", QStringLiteral("Veren"), true, 1),
        durum,
        kolon("MARKA", QStringLiteral("Marka"), false, 1),
        kolon("MODEL", QStringLiteral("Model"), false, 1),
    };
    // A field name and caption pair for the columns that are always appended hidden.
    struct Gizli {
        const char *field;
        const char *caption;
    };
    // Captioned entries, such as KALAN "Kalan", can be offered to the user even though they start
    // hidden. Entries with an empty caption, such as CARINO, never can.
    static const Gizli gizliler[] = {
        {"SIPARISNO", "Sipariş No"},
        {"CARINO", ""},
        {"TARIH", "Tarih"},
        {"AKTAR", ""},
        {"KUR", "Kur"},
        {"KURTL", ""},
        {"VERENIDNO", ""},
        {"SAAT", "Saat"},
        {"TESLIMID", ""},
        {"KARGOID", ""},
        {"ACIKLAMA", "Açıklama"},
        {"IDNO", ""},
        {"VERENSIRANO", ""},
        {"CARIKOD", "Cari Kod"},
        {"CARIADI", "Cari Adı"},
        {"OEM1", ""},
        {"OEM2", ""},
        {"OEM3", ""},
        {"OEM4", ""},
        {"STOK_STOKNO", ""},
        {"URETICIKODU", ""},
        {"DIGERADI", ""},
        {"DPKOD", ""},
        {"ANAGRUP", "Ana Grup"},
        {"OZELKOD", "Özel Kod"},
        {"PKOD", ""},
        {"KALAN", "Kalan"},
    };
    // Appended after MODEL, so these come last in the list, each with weight 1.
    for (const Gizli &g : gizliler)
        k << kolon(g.field, QString::fromUtf8(g.caption), false, 1);
    return k;
}

// Alternating pale row colours, a red header with bold white text, and 40 px rows and header.
// Sorting, filter buttons and the footer are all on.
GridLook SepetGorunumu()
{
    GridLook g;
    g.evenRow = QColor(254, 246, 254);
    g.oddRow = QColor(244, 249, 255);
    g.header = QColor(255, 0, 0);
    g.headerText = Qt::white;
    g.headerFont.setBold(true);
    g.rowHeight = 40;
    g.headerHeight = 40;
    g.focusRect = false;
    g.sorting = true;
    g.filterButtons = true;
    g.showFooter = true;
    return g;
}

// Footer values: the number of lines, counted on BARKOD, and the sums of MIKTAR and NETTUTAR.
QList<GridSummary> SepetOzetleri()
{
    return {{QStringLiteral("BARKOD"), SummaryKind::Count},
            {QStringLiteral("MIKTAR"), SummaryKind::Sum},
            {QStringLiteral("NETTUTAR"), SummaryKind::Sum}};
}

} // namespace kolvar
