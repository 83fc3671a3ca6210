#pragma once

#include <platform/window/sekme.h>
#include <server/beklesinu.h>
#include <server/oturum.h>

#include <QObject>

#include <functional>

class QAction;
class QDialog;
class QMenu;

namespace kolvar {

class ClientDataSet;
class DataGrid;

// Widths that show every row's text whole, measured on the few rows that
// can be the widest (a statement may have tens of thousands of rows).
void EnGenisSatirlaraSigdir(DataGrid &grid, const ClientDataSet &ds);

// The "Cari Ekstre" tab: the account's statement with its running balance,
// loaded in the background on every showing, and the invoice and collection
// windows opened from its rows.
class CariEkstreSekmesi : public QObject
{
    Q_OBJECT
public:
    CariEkstreSekmesi(const Oturum &oturum, const Sekme &sekme, QObject *parent);
    ~CariEkstreSekmesi() override;

    ClientDataSet *EKSTRE() const { return m_ekstre; }

    // The tab's show: starts the load unless one runs already.
    void sccariekstreShow();
    bool yukleniyor() const;
    // The account worked for changed.
    void cariDegisti();

    // "Hareket İncele" and the double click: the document of the focused row.
    void H1Click();
    void cxGridDBTableView4DblClick();

    // The document windows, loaded on the UI thread over the main connection.
    void FaturaAc(int idno);
    void FaturaSatirlariAl(ClientDataSet &ds, int idno);
    void FaturaAltAl(ClientDataSet &ds, int idno);
    void TahsilatAc(int idno);
    void TahsilatAl(ClientDataSet &ds, int idno, int &sirano);

    // Runs a filled document window; modally unless a test looks at it.
    using PencereGosterici = std::function<void(QDialog &)>;
    void setPencereGosterici(PencereGosterici gosterici);

    DataGrid *cxGrid5 = nullptr;
    QMenu *popekstre = nullptr;
    QAction *H1 = nullptr;

Q_SIGNALS:
    // A load of the tab finished (balance computed, grid back).
    void yuklendi(bool hata);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *pencere() const;
    void goster(QDialog &w);
    // The statement of the account worked for now, for a worker.
    SekmeYukleyici::Yukleme yukleme() const;

    Oturum m_oturum;
    Sekme m_sekme;
    ClientDataSet *m_ekstre;
    SekmeYukleyici *m_yukleyici;
    PencereGosterici m_gosterici;
};

} // namespace kolvar
