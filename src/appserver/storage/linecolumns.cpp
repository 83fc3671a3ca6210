/*
 * Builds the per-row data and the column list shared by basket-line and order-line tables. LineRow
 * takes a query row, reads the four discount rates once and computes the line's amounts from them
 * with SatirHesapla. lineInputs names the columns that constructor reads, so any query that builds
 * LineRow must select them. lineColumns maps each wire name to a SQL expression, a fixed value or
 * a lambda over the computed LineRow, and then appends the stock columns.
 */
#include "linecolumns.h"

namespace kolvar::server {

// The member `ind` is declared before `st`, so it is initialised first; `st` depends on it being
// filled before SatirHesapla runs.
LineRow::LineRow(const SqlRow &r)
    : SqlRow(r), ind{r.real("l.indirimorani1"), r.real("l.indirimorani2"), r.real("l.indirimorani3"),
                     r.real("l.indirimorani4")},
      st(SatirHesapla(r.real("l.miktar"), r.real("l.birimfiyat"), ind, r.real("l.kdv")))
{}

// This must name exactly the columns the LineRow constructor reads. siparisTablosu selects only
// these plus l.idno to compute order totals, so a name missing here would be missing from those
// rows.
QList<const char *> lineInputs()
{
    return {"l.miktar",        "l.birimfiyat", "l.indirimorani1", "l.indirimorani2", "l.indirimorani3",
            "l.indirimorani4", "l.kdv"};
}

const QList<ColumnSpec<LineRow>> &lineColumns()
{
    using T = ColumnType;
    using R = const LineRow &;
    // Built once, on the first call. Some wire names share a source: STOKNO and STOK_STOKNO both
    // read l.stokno, and VERENIDNO and VERENSIRANO both read l.verenid. AKTAR is always 0.
    static const QList<ColumnSpec<LineRow>> columns =
        QList<ColumnSpec<LineRow>>{
            {"SIRANO", T::Int32, 0, "l.sirano"},
            {"STOKNO", T::Int32, 0, "l.stokno"},
            {"STOK_STOKNO", T::Int32, 0, "l.stokno"},
            {"CARINO", T::Int32, 0, "l.carino"},
            {"BARKOD", T::String, 50, "l.barkod"},
            {"STOKADI", T::String, 100, "l.stokadi"},
            {"MIKTAR", T::Double, 0, "l.miktar"},
            {"KDV", T::Double, 0, "l.kdv"},
            {"INDIRIMORANI1", T::Double, 0, "l.indirimorani1"},
            {"INDIRIMORANI2", T::Double, 0, "l.indirimorani2"},
            {"INDIRIMORANI3", T::Double, 0, "l.indirimorani3"},
            {"INDIRIMORANI4", T::Double, 0, "l.indirimorani4"},
            {"INDIRIMYAZI", T::String, 50, [](R r) { return QVariant(IndirimYazisi(r.ind)); }},
            {"BIRIMFIYAT", T::Double, 0, [](R r) { return QVariant(r.st.birimFiyat); }},
            {"TUTAR", T::Double, 0, [](R r) { return QVariant(r.st.tutar); }},
            {"INDIRIMTUTAR", T::Double, 0, [](R r) { return QVariant(r.st.indirimTutar); }},
            {"NETBIRIMFIYAT", T::Double, 0, [](R r) { return QVariant(r.st.netBirimFiyat); }},
            {"VERGITUTARI", T::Double, 0, [](R r) { return QVariant(r.st.vergiTutari); }},
            {"NETTUTAR", T::Double, 0, [](R r) { return QVariant(r.st.netTutar); }},
            {"KDVLITUTAR", T::Double, 0, [](R r) { return QVariant(r.st.kdvliTutar); }},
            {"KUR", T::String, 5, "l.kur"},
            {"KURTL", T::Double, 0, "l.kurtl"},
            {"ACIKLAMA", T::String, 100, "l.aciklama"},
            {"VEREN", T::String, 50, "COALESCE(u.adi, '')"},
            {"VERENIDNO", T::Int32, 0, "l.verenid"},
            {"VERENSIRANO", T::Int32, 0, "l.verenid"},
            {"AKTAR", T::Int32, 0, Fixed{0}},
            {"CARIKOD", T::String, 25, "c.carikod"},
            {"CARIADI", T::String, 100, "c.cariadi"},
        } +
        stockColumns<LineRow>();
    return columns;
}

} // namespace kolvar::server
