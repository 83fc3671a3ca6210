#pragma once

#include <platform/async/async.h>
#include <platform/window/sekme.h>
#include <server/cagrisonucu.h>
#include <server/hesapgorunumu.h>
#include <server/oturum.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAbstractButton;
class QAction;
class QLineEdit;
class QMenu;

namespace kolvar {

class ClientDataSet;
class DataGrid;
class StokAyrinti;
class TSonucBilgisi;

// The search strip's controls the stock list drives.
struct AramaSeridi {
    QLineEdit *araedit = nullptr;
    QAbstractButton *temizle = nullptr; // "Temizle"
    QAbstractButton *ara = nullptr;     // "Ara"
};

// The search strip and the "Stok Listesi" tab: search edit, background
// search, the stock grid and opening a stock from it.
class StokListesi : public QObject
{
    Q_OBJECT
public:
    // `sekme` is "Stok Listesi" (its busy sign is the search's); `pencere`
    // the main window, whose width chooses the grid's layout.
    StokListesi(const Oturum &oturum, const Sekme &sekme, const AramaSeridi &serit, QWidget *pencere,
                StokAyrinti *ayrinti, QObject *parent);
    ~StokListesi() override;

    ClientDataSet *stok() const { return m_stok; }
    DataGrid *cxGrid1() const { return m_grid; }
    QMenu *popstok() const { return m_popstok; }
    // "Siparişleri Göster"; offered once a window answers siparisleriGosterIstendi.
    QAction *S4() const { return m_S4; }

    // Enter in the search edit, "Ara" and "Temizle"; the two buttons do
    // nothing while a search runs. Other windows search for a text of their
    // own by putting it into `araedit` and calling SpeedButton2Click.
    void SpeedButton2Click();
    void SpeedButton1Click();
    bool aramaSuruyor() const;
    // The account worked for changed.
    void cariDegisti();

    // Background step of the search, on a copy of the main connection: the
    // stock list, or a failure (no connection, a remote error or a result
    // without IND1). Worker thread; touches nothing of the window.
    static CagriSonucu<Table> StoklariAl(const DSConnection &bagc, const QString &kod,
                                         const TSonucBilgisi &bilgi);

    // Narrow (main window 1152 px or less) or wide layout of the grid.
    void StokGridDuzenle();

    // Opens the focused stock (double-click, "Sepete Ekle").
    void cxGrid1DBTableView1DblClick();

    // Columns that depend on the account type.
    void hesapGorunumuUygula(const HesapGorunumu &gorunum);

Q_SIGNALS:
    // "Siparişleri Göster": all orders of the stock `stokno`.
    void siparisleriGosterIstendi(int stokno);
    // A search finished (its finishing step has run).
    void aramaBitti(bool hata);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void araeditKeyPress(); // Enter: the search starts
    void aramayiBaslat();   // the worker of the last search started
    void cxGrid1Resize();
    void sekmeBasligi(const QString &baslik);

    Oturum m_oturum;
    Sekme m_sekme;
    AramaSeridi m_serit;
    // Widgets of the window this object watches; the window's own members
    // must not be read while it is being destroyed.
    QLineEdit *m_araedit;
    QPointer<QWidget> m_araeditCanli; // null once the edit is destroyed
    QWidget *m_pencere;
    StokAyrinti *m_ayrinti;
    ClientDataSet *m_stok;
    IsIzi m_arama;
    QString m_arananKod; // the text of the last search started
    DataGrid *m_grid = nullptr;
    QMenu *m_popstok = nullptr;
    QAction *m_S2 = nullptr;
    QAction *m_S4 = nullptr;
    HesapGorunumu m_gorunum;
    bool m_duzenBekliyor = false; // a resize came while searching
};

} // namespace kolvar
