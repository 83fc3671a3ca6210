#pragma once

// The columns basket lines and order lines have in common. Both queries
// name the line l (sepet or siparis_satirlari), its stock s, its account c
// and the user who added it u.

#include "tablelayout.h"

#include <pricing/fiyat.h>

namespace kolvar::server {

// "1 if the stock has a picture", over s.
inline constexpr const char *kHasPicture =
    "CASE WHEN EXISTS (SELECT 1 FROM stok_resimleri r WHERE r.stokno = s.stokno) THEN 1 ELSE 0 END";

// Columns straight from the stock row (alias s), for every table that shows
// a stock.
template <class Row> QList<ColumnSpec<Row>> stockColumns()
{
    using T = ColumnType;
    return {
        {"DURUM", T::Int32, 0, "s.durum"},          {"FINISHKOD", T::String, 50, "s.finishkod"},
        {"OEMNO", T::String, 50, "s.oemno"},        {"OEM1", T::String, 50, "s.oem1"},
        {"OEM2", T::String, 50, "s.oem2"},          {"OEM3", T::String, 50, "s.oem3"},
        {"OEM4", T::String, 50, "s.oem4"},          {"URETICIKODU", T::String, 50, "s.ureticikodu"},
        {"DIGERADI", T::String, 100, "s.digeradi"}, {"DPKOD", T::String, 50, "s.dpkod"},
        {"MARKA", T::String, 50, "s.marka"},        {"MODEL", T::String, 50, "s.model"},
        {"ANAGRUP", T::String, 50, "s.anagrup"},    {"OZELKOD", T::String, 50, "s.ozelkod"},
        {"PKOD", T::String, 50, "s.pkod"},          {"KALAN", T::Double, 0, "s.kalan"},
        {"RESIM", T::Int32, 0, kHasPicture},
    };
}

// A line with its amounts, computed once per row from the line's quantity,
// unit price, rates and VAT.
struct LineRow : SqlRow {
    explicit LineRow(const SqlRow &r);
    Indirimler ind;
    SatirTutari st;
};

// What a line query must select for LineRow besides its columns.
QList<const char *> lineInputs();

// The line columns and stockColumns(), by wire name; a table picks them
// with pickColumns().
const QList<ColumnSpec<LineRow>> &lineColumns();

} // namespace kolvar::server
