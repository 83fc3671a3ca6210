/*
 * Builds the lines grid of a document window from the given columns, look and data set. Exports a
 * grid to Excel and shows an error only when the export fails with a message, so an empty message
 * stays silent.
 */
#include "evrakpenceresi.h"

#include <platform/async/background.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridtableview.h>

namespace kolvar {

DataGrid *EvrakIzgarasi(QWidget *pencere, const QString &erisimAdi, QList<GridColumn> kolonlar,
                        const GridLook &look, ClientDataSet *ds)
{
    auto *grid = new DataGrid(pencere);
    grid->setObjectName(QStringLiteral("cxGrid2"));
    grid->view()->setObjectName(QStringLiteral("cxGridDBTableView1"));
    grid->setAccessibleName(erisimAdi);
    grid->setColumns(std::move(kolonlar));
    grid->setLook(look);
    grid->setDataSet(ds);
    return grid;
}

void ExcelKaydet(DataGrid &grid)
{
    QString hata;
    if (!grid.exportToExcel(&hata) && !hata.isEmpty())
        reportError(hata);
}

} // namespace kolvar
