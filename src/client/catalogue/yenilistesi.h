#pragma once

#include <platform/window/sekme.h>
#include <server/beklesinu.h>
#include <server/cagrisonucu.h>
#include <server/hesapgorunumu.h>
#include <server/oturum.h>

#include <wire/table.h>

#include <QObject>
#include <QPointer>

namespace kolvar {

class ClientDataSet;
class DataGrid;
class StokAyrinti;

// The "Yeni Stoklar" and "Kampanyalı Stoklar" tabs: each loads its list in
// the background whenever it is shown and opens a stock from it.
class YeniKampanyaliListeler : public QObject
{
    Q_OBJECT
public:
    YeniKampanyaliListeler(const Oturum &oturum, const Sekme &yeniler, const Sekme &kampanyali,
                           StokAyrinti *ayrinti, QObject *parent);
    ~YeniKampanyaliListeler() override;

    ClientDataSet *YENILER() const { return m_yeniler; }
    ClientDataSet *kampstok() const { return m_kampstok; }
    DataGrid *cxGrid6() const { return m_cxGrid6; }
    DataGrid *cxkampanyali() const { return m_cxkampanyali; }

    // The tabs' show handlers: they start the loading.
    void syenilerShow();
    void skampanyaliShow();
    bool yenilerYukleniyor() const;
    bool kampanyalilarYukleniyor() const;
    // The account worked for changed.
    void cariDegisti();

    // Background steps, on a copy of the main connection.
    static CagriSonucu<Table> YenileriAl(const DSConnection &bagc, int carino);
    static CagriSonucu<Table> KampanyalilariAl(const DSConnection &bagc, int carino, int musteriTipi);

    // Open the focused stock of either grid.
    void cxGridDBTableView5DblClick();
    void cxGridDBTableViewkampanyaliDblClick();

    // Columns that depend on the account type.
    void hesapGorunumuUygula(const HesapGorunumu &gorunum);

Q_SIGNALS:
    // A load of the tab finished (its finishing step has run).
    void yenilerYuklendi(bool hata);
    void kampanyalilarYuklendi(bool hata);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The lists of the account worked for now, for a worker.
    SekmeYukleyici::Yukleme yenilerYuklemesi() const;
    SekmeYukleyici::Yukleme kampanyalilarYuklemesi() const;
    void cxGrid6Resize();
    void cxkampanyaliResize();
    int ekranGenisligi() const;

    Oturum m_oturum;
    StokAyrinti *m_ayrinti;
    // The two pages, watched for their show.
    QWidget *m_syeniler;
    QWidget *m_skampanyali;
    ClientDataSet *m_yeniler;
    ClientDataSet *m_kampstok;
    DataGrid *m_cxGrid6 = nullptr;
    DataGrid *m_cxkampanyali = nullptr;
    SekmeYukleyici *m_yeniYukleyici = nullptr;
    SekmeYukleyici *m_kampYukleyici = nullptr;
};

} // namespace kolvar
