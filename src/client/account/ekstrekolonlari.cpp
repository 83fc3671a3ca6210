/*
 * Builds the column, look and footer definitions for the account statement grid and for the
 * invoice and collection document windows. Each call makes a fresh list from the kolon helper,
 * which turns UTF-8 literals into a GridColumn. Both looks start from the basket's look and change
 * a few fields. Nothing here keeps state; the statement tab passes its three definitions to its
 * grid's setColumns, setLook and setSummaries.
 */
#include "ekstrekolonlari.h"

#include <basket/sepetkolonlari.h>

namespace kolvar {

namespace {

// `visible` is whether the column shows at first, `offered` whether it may be shown at all.
// fromUtf8 keeps Turkish captions such as "Tür Adı" intact. Every empty caption in these lists
// belongs to a column that is neither visible nor offered.
GridColumn kolon(const char *field, const char *caption, bool visible, bool offered,
                 Qt::Alignment alignment = {})
{
    GridColumn c;
    c.field = QString::fromUtf8(field);
    c.caption = QString::fromUtf8(caption);
    c.visible = visible;
    c.offered = offered;
    c.alignment = alignment;
    return c;
}

} // namespace

QList<GridColumn> EkstreKolonlari()
{
    constexpr Qt::Alignment sol = Qt::AlignLeft | Qt::AlignVCenter;
    constexpr Qt::Alignment sag = Qt::AlignRight | Qt::AlignVCenter;
    // IDNO is hidden and not offered but is still a field of each row; the statement tab reads it,
    // with TURADI, to open a movement's document.
    return {
        kolon("CARINO", "", false, false, sol),         kolon("TARIH", "Tarih", true, true, sol),
        kolon("TURADI", "Tür Adı", true, true, sol),    kolon("EVRAK", "Evrak No", true, true, sol),
        kolon("BORC", "Borç", true, true, sag),         kolon("ALACAK", "Alacak", true, true, sag),
        kolon("KUR", "Kur", true, true, sol),           kolon("BAKIYE", "Bakiye", true, true, sag),
        kolon("D", "D", true, true, Qt::AlignCenter),   kolon("IDNO", "", false, false, sol),
        kolon("ACIKLAMA", "Açıklama", true, true, sol),
    };
}

GridLook EkstreGorunumu()
{
    // All other fields of the basket's look stay as they are; only the fonts and sorting change.
    GridLook g = SepetGorunumu();
    g.font = QFont(QStringLiteral("Tahoma"));
    g.font.setPixelSize(15);
    g.font.setBold(false); // not the window's bold
    // The header copies the body font first, so it differs only by being bold.
    g.headerFont = g.font;
    g.headerFont.setBold(true);
    // The running balance holds only in the server's order.
    g.sorting = false;
    return g;
}

QList<GridSummary> EkstreOzetleri()
{
    return {{QStringLiteral("BORC"), SummaryKind::Sum}, {QStringLiteral("ALACAK"), SummaryKind::Sum}};
}

QList<GridColumn> FaturaKolonlari()
{
    struct K {
        const char *field;
        const char *caption;
    };
    // The three tiers go into the list in this order: 17 shown columns, then 14 offered, then 32
    // neither shown nor offered. A column's place therefore follows its tier, not its table.
    static const K gosterilen[] = {
        {"OEMNO", "Oem No"},
        {"STOKADI", "Açıklama"},
        {"FINISHKOD", "Finish Kod"},
        {"MARKA", "Marka"},
        {"MODEL", "Model"},
        {"ANAGRUP", "Ana Grup"},
        {"BIRIM", "Birim"},
        {"STOKHAR_MIKTAR", "Miktar"},
        {"STOKHAR_TLBIRIMFIYATI", "Birim Fiyat"},
        {"STOKHAR_TLTUTAR", "Tutar"},
        {"STOKHAR_INDIRIM1", "%İnd1 "},
        {"STOKHAR_INDIRIM2", "%İnd2"},
        {"KDV", "Kdv"},
        {"STOKHAR_TOPLAMINDIRIM", "İndirim Tutarı"},
        {"STOKHAR_TOPLAMMASRAF", "Masraf Toplamı"},
        {"STOKHAR_NETTLBIRIMFIYATI", "Net Birim Fiyat"},
        {"STOKHAR_NETTLTUTAR", "Net Tutar"},
    };
    static const K sunulan[] = {
        {"OZELKOD", "Özel Kod"},
        {"BARKOD", "Barkod"},
        {"STOKHAR_HAREKETTARIHI", "Tarih"},
        {"STOKHAR_HAREKETTIPI2", "Türü"},
        {"EVRAKNO", "Evrak No"},
        {"STOKHAR_TLVERGI", "Vergi"},
        {"IRSALIYEEVRAKNO", "İrsaliye No"},
        {"STOKHAR_IRSTARIHI", "İrsaliye Tarihi"},
        {"SATIRACIKLMASI", "Açıklama"},
        {"STOKHAR_SAAT", "Saat"},
        {"STOKHAR_VADE", "Vade(Gün)"},
        {"SIPARISEVRAKNO", "Sipariş EvrakNo"},
        {"SIPARISTARIHI", "Sipariş Tarihi"},
        {"IRSALIYETIP2", "İrsaliye Tipi"},
    };
    static const K gizli[] = {
        {"STOKHAR_INDIRIM3", "%İnd3"},
        {"STOKHAR_INDIRIM4", "%İnd4"},
        {"STOKHAR_INDIRIM5", "%İnd5"},
        {"STOKHAR_INDIRIM6", "%İnd6"},
        {"STOKHAR_INDIRIM7", "%İnd7"},
        {"STOKHAR_INDIRIM8", "%İnd8"},
        {"STOKHAR_DOVIZBIRIMFIYATI", "Döviz Birim Fiyat"},
        {"STOKHAR_DOVIZVERGI", "Döviz Vergi"},
        {"STOKHAR_DOVIZTUTAR", "Döviz Tutar"},
        {"STOKHAR_PARTI", "Parti"},
        {"STOKHAR_BEDEN", "Beden"},
        {"STOKHAR_RENK", "Renk"},
        {"STOKHAR_MASRAF1", "%Masraf1"},
        {"STOKHAR_MASRAF2", "%Masraf2"},
        {"STOKHAR_DOVIZTOPLAMINDIRIM", "Döviz İndirim Tutar"},
        {"STOKHAR_DOVIZTOPLAMMASRAF", "Döviz Masraf Tutarı"},
        {"STOKHAR_NETDOVIZBIRIMFIYATI", "Net Döviz Birim Fiyat"},
        {"STOKHAR_NETDOVIZTUTAR", "Net Döviz Tutar"},
        {"STOKHAR_KURTL", "KurTL"},
        {"SIPARISTIPI", ""},
        {"IRSALIYETIPINO", ""},
        {"STOKCARIKOD", ""},
        {"SUBE_NO", ""},
        {"STOKHAR_CARINO", ""},
        {"KUR_KURSIMGE", ""},
        {"SATICIADI", "Satıcısı"},
        {"URETICIKODU", ""},
        {"DPKOD", ""},
        {"ENADI", ""},
        {"PKOD", ""},
        {"BELGENO", ""},
        {"IDNO", ""},
    };
    // Invoice columns pass no alignment, so they keep an empty Qt::Alignment, unlike the
    // statement's explicit left and right.
    QList<GridColumn> l;
    for (const K &k : gosterilen)
        l << kolon(k.field, k.caption, true, true);
    for (const K &k : sunulan)
        l << kolon(k.field, k.caption, false, true);
    for (const K &k : gizli)
        l << kolon(k.field, k.caption, false, false);
    return l;
}

QList<GridSummary> FaturaOzetleri()
{
    // The line count is taken over OEMNO; the quantity is summed over STOKHAR_MIKTAR.
    return {{QStringLiteral("OEMNO"), SummaryKind::Count},
            {QStringLiteral("STOKHAR_MIKTAR"), SummaryKind::Sum}};
}

QList<GridColumn> TahsilatKolonlari()
{
    QList<GridColumn> l;
    // Each name serves as both the field and the caption, because the collection's rows use these
    // display texts as their field names.
    for (const char *ad : {"Tarih", "Türü", "Cins", "EvrakNo", "Vade", "Tutar", "Kur", "KurTL", "Açıklama",
                           "Döviz Tutar", "Ref", "Saat"}) {
        const QString alan = QString::fromUtf8(ad);
        // Six of the twelve start hidden but stay offered. The visible ones are Tarih, Türü, Cins,
        // Vade, Tutar and Açıklama.
        const bool gorunur =
            !QStringList{"EvrakNo", "Kur", "KurTL", "Döviz Tutar", "Ref", "Saat"}.contains(alan);
        l << kolon(ad, ad, gorunur, true);
    }
    return l;
}

GridLook EvrakGorunumu()
{
    GridLook g = SepetGorunumu();
    // Starting from the basket's look keeps its row and header sizes; only the footer is switched
    // off.
    g.showFooter = false;
    return g;
}

} // namespace kolvar
