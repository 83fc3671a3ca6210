#pragma once

#include <server/oturum.h>

#include <QDialog>

#include <memory>

class QDateEdit;
class QLabel;
class QPushButton;
class QTabWidget;

namespace kolvar {

class ClientDataSet;
class DataGrid;
class DSConnection;
class TSonucBilgisi;

// "Raporlar": the orders taken in a date range, grouped by sales
// representative, and the stocks sold in it. "Göster" loads the report of
// the active tab only; the other keeps what it showed.
class Traporform : public QDialog
{
    Q_OBJECT
public:
    Traporform(QWidget *owner, std::unique_ptr<DSConnection> bag, const TSonucBilgisi &sbilgi);
    ~Traporform() override;

    void Button1Click(); // "Göster"
    // Each answers false when nothing was loaded (no connection after the
    // retries: the report stays as it was and nothing is said).
    bool AlinanSiparislerRaporu();
    bool SatilanStoklarRaporu();

    std::unique_ptr<DSConnection> bag;
    std::unique_ptr<TSonucBilgisi> sbilgi;

    QLabel *Label1 = nullptr;
    QDateEdit *tarih1 = nullptr;
    QDateEdit *tarih2 = nullptr;
    QPushButton *Button1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *tabsiparis = nullptr;
    QWidget *tabstok = nullptr;
    ClientDataSet *siparis = nullptr;
    ClientDataSet *stok = nullptr;
    DataGrid *cxGrid1 = nullptr;
    DataGrid *cxGrid2 = nullptr;

private:
    // Loads one report into `ds` and collapses its grid's groups.
    template <typename Cagri> bool raporAl(ClientDataSet &ds, DataGrid &grid, Cagri cagri);
};

// Opens the reports window modally on a copy of the main connection.
void RaporlarAc(QWidget *owner, const Oturum &oturum);

} // namespace kolvar
