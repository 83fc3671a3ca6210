#pragma once

#include <platform/grid/gridtypes.h>

#include <QList>

namespace kolvar {

// The statement grid: every cell a read-only text, amounts and the running
// balance at the right, the debit/credit marker centred.
QList<GridColumn> EkstreKolonlari();
// The basket's look in Tahoma 15 px, without sorting by header click.
GridLook EkstreGorunumu();
// Footer: the debit and credit sums.
QList<GridSummary> EkstreOzetleri();

// The invoice window's lines: shown, hidden but offered, hidden and not offered.
QList<GridColumn> FaturaKolonlari();
// Footer: the line count and the quantity sum.
QList<GridSummary> FaturaOzetleri();
// The collection window's rows, bound by the collection's own field names.
QList<GridColumn> TahsilatKolonlari();
// The basket's look (40 px rows and header) without its footer.
GridLook EvrakGorunumu();

} // namespace kolvar
