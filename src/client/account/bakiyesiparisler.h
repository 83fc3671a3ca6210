#pragma once

#include <platform/async/async.h>

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace kolvar {

class ClientDataSet;
class DataGrid;
class DSConnection;
class SiparisDipPaneli;
class TSiparisDipAyrinti;
class TSonucBilgisi;
class TServerMethods1Client;

// "Bakiye Siparişler": the open balances of an account's order lines, with
// the order information of the focused line, the totals of all lines and
// the changes of a balance (delete, new quantity, new price). Every change
// goes to the server and the list is reloaded. Everything but the focused
// line's footer runs on the UI thread over `bagim`.
class Tbakiyesiparisler : public QDialog
{
    Q_OBJECT
public:
    // `bagim` is the main connection, used directly; `bilgi` the record
    // whose CARINO is listed (copied); `musteriTipi` the signed-in user's
    // account type.
    Tbakiyesiparisler(QWidget *owner, DSConnection *bagim, const TSonucBilgisi &bilgi, int musteriTipi);
    ~Tbakiyesiparisler() override;

    // Loads the balances of bilgi.CARINO, then the totals and the footer.
    // False when the list could not be loaded (the user was told).
    bool BakiyeAlalim();
    void Goster(); // geometry of the modal use
    void BakiyeToplamlariHesapla();
    void DipBilgileriYaz();
    // The footer of the focused line follows a change of focus, loaded in
    // the background; quick moves load only the line the focus stays on.
    void cxGridDBTableView1FocusedRecordChanged();
    bool dipYukleniyor() const;
    void cxGrid2Resize();
    // Weighted widths on a screen wider than 1152 px, content widths otherwise.
    void SutunGenislikAyarla(int ekranGenisligi);

    void B1Click(); // "Bakiyeyi Sil"
    void B2Click(); // "Bakiye Değiştir"
    void F1Click(); // "Fiyat Değiştir"
    void Button1Click();
    void Button2Click();
    // Embedded in a tab the window is a part of it: Escape does not hide it.
    void reject() override;

    // Shows or hides a column; a hidden one is not offered either.
    void kolonGoster(const QString &field, bool goster);

    DSConnection *bagim;
    std::unique_ptr<TSonucBilgisi> bilgi;
    std::unique_ptr<TSiparisDipAyrinti> asagi;
    const int musteriTipi;

    ClientDataSet *bakiyesepet = nullptr;
    DataGrid *cxGrid2 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *B1 = nullptr;
    QAction *B2 = nullptr;
    QAction *F1 = nullptr;
    // The order's information, notes, totals and the two buttons.
    SiparisDipPaneli *dip = nullptr;

Q_SIGNALS:
    // A footer load finished (or was dropped for a newer one).
    void dipYuklendi();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Satir; // the fields of the focused line a change sends
    bool odaktakiSatir(Satir &s) const;
    // Sends one change; -1 when the call did not go through (the user was
    // told), else the server's answer (0: nothing changed).
    int gonder(const std::function<int(TServerMethods1Client &, std::unique_ptr<TSonucBilgisi>)> &cagri);
    void dipYukle();

    QTimer m_dipZamanlayici;
    IsIzi m_dipIzi;
    bool m_dipBekliyor = false;
};

} // namespace kolvar
