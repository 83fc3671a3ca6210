#pragma once

#include <server/oturum.h>

#include <QDialog>

#include <memory>

class QPushButton;

namespace kolvar {

class ClientDataSet;
class DataGrid;
class DSConnection;
class TSonucBilgisi;

// "Sipariş Hareketleri": every order line of the account, of one stock or
// (stock number 0) of all. Loaded once on its own connection before it is
// shown.
class Ttumsiparisler : public QDialog
{
    Q_OBJECT
public:
    Ttumsiparisler(QWidget *owner, std::unique_ptr<DSConnection> bagim, const TSonucBilgisi &bilgi,
                   int stokno);
    ~Ttumsiparisler() override;

    // False when the lines could not be loaded (the user was told).
    bool Getir();
    void Goster();
    void Button1Click();
    void Button2Click();
    void kolonGoster(const QString &field, bool goster);

    std::unique_ptr<DSConnection> bagim;
    std::unique_ptr<TSonucBilgisi> bilgi;
    const int stokno;

    ClientDataSet *bakiyesepet = nullptr;
    DataGrid *cxGrid1 = nullptr;
    QPushButton *Button1 = nullptr; // "Kapat"
    QPushButton *Button2 = nullptr; // "Excel Kaydet"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Opens the order lines of the session's account for `stokno` (0: all
// stocks) modally, with the columns of the signed-in account type; a list
// that cannot be loaded opens no window.
void TumSiparislerAc(QWidget *owner, const Oturum &oturum, int stokno);

} // namespace kolvar
