#pragma once

#include <platform/grid/gridtypes.h>

namespace kolvar {

// The grids that show order lines: one order's detail, the open balances
// and all orders of a stock. They bind the same result columns and differ
// in a few of them.
enum class SatirIzgarasi { Ayrinti, Bakiye, Hareket };

// The order-line columns of `izgara`, with their width weights. Columns an
// opener shows for some account types (ILKFIYAT, ELDEKI, ALINANSIPARIS,
// VERILENSIPARIS) start hidden and not offered.
QList<GridColumn> SiparisSatirKolonlari(SatirIzgarasi izgara);
// Read-only look with 40 px rows and header and a footer.
GridLook SiparisSatirGorunumu();
// Count of VERILISTARIHI, sums of MIKTAR and KALAN.
QList<GridSummary> SiparisSatirOzetleri();

// The previous-orders list of the "Önceki Siparişler" tab.
QList<GridColumn> OncekiKolonlari();
GridLook OncekiGorunumu();

} // namespace kolvar
