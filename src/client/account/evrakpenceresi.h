#pragma once

#include <platform/grid/gridtypes.h>

#include <QList>
#include <QString>

class QWidget;

namespace kolvar {

class ClientDataSet;
class DataGrid;

// The lines grid of a document window, `cxGrid2` with the view
// `cxGridDBTableView1`, bound to `ds`.
DataGrid *EvrakIzgarasi(QWidget *pencere, const QString &erisimAdi, QList<GridColumn> kolonlar,
                        const GridLook &look, ClientDataSet *ds);

// "Excel Kaydet" of a document window: the whole grid into the file the
// user chooses; a cancelled dialog is no failure.
void ExcelKaydet(DataGrid &grid);

} // namespace kolvar
