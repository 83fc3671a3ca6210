#pragma once

#include <platform/window/sekme.h>
#include <server/beklesinu.h>
#include <server/cagrisonucu.h>
#include <server/oturum.h>

#include <wire/table.h>

#include <QObject>

class QAction;
class QMenu;

namespace kolvar {

class ClientDataSet;
class DataGrid;
class TSiparisDipAyrinti;

// The "Önceki Siparişler" tab: the account's orders, loaded in the
// background whenever the tab is shown, and the order detail window opened
// from them; its menu also leads to the balances and to all orders.
class OncekiSiparisler : public QObject
{
    Q_OBJECT
public:
    // `pencere` owns the windows opened from the tab.
    OncekiSiparisler(const Oturum &oturum, const Sekme &sekme, QWidget *pencere, QObject *parent);
    ~OncekiSiparisler() override;

    ClientDataSet *ONCEKILER() const { return m_onceki; }

    // The tab's show: starts the load unless one runs.
    void soncekiShow();
    bool yukleniyor() const;
    // The account worked for changed.
    void cariDegisti();
    // Background step, on a copy of the main connection.
    static CagriSonucu<Table> OncekiSiparisleriAl(const DSConnection &bagc, int carino);

    // "Siparişi İncele" and the double-click: the focused order's detail.
    void S1Click();
    // "Sipariş Bakiyeleriniz": the balances of the account, modally.
    void SipariBakiyeleriniz1Click();
    // "Tüm Siparişler": all orders of every stock.
    void T1Click();

    // The order's lines into `dataset` and its footer into `dip`, over the
    // main connection; false (the user was told) when the call did not go
    // through.
    bool SiparisSatirlariAl(ClientDataSet &dataset, int idno);
    bool SiparisDipAl(TSiparisDipAyrinti &dip, int idno);

    DataGrid *cxGrid3 = nullptr;
    QMenu *poponceki = nullptr;
    QAction *S1 = nullptr;
    QAction *SipariBakiyeleriniz1 = nullptr;
    QAction *T1 = nullptr;

Q_SIGNALS:
    void yuklendi(bool hata);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The orders of the account worked for now, for a worker.
    SekmeYukleyici::Yukleme yukleme() const;

    Oturum m_oturum;
    Sekme m_sekme;
    QWidget *m_pencere;
    ClientDataSet *m_onceki;
    SekmeYukleyici *m_yukleyici;
};

} // namespace kolvar
