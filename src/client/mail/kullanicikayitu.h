#pragma once

#include <platform/connection/dsconnection.h>
#include <transfer/baglantiu.h>

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kolvar {

// "Şifre Değiştirme İsteği": the firm, contact and wished sign-in details,
// prefilled from the session record and the customer record of this
// computer, sent to the distributor as a request. Works on its own copies of
// the connection and the session record, on the UI thread.
class Tkullanicikayit : public QDialog
{
    Q_OBJECT
public:
    // Ac: copies `b`, clones `c`, fills the window (one call to the server).
    Tkullanicikayit(QWidget *owner, const TSonucBilgisi &b, const DSConnection &c);
    ~Tkullanicikayit() override;

    void CariBilgiGetir();
    // True when every required field holds something; else the first empty
    // one is selected, focused and named in a warning.
    bool AlanKontrol();
    void IstekGonder();

    QLabel *lblid = nullptr;
    QLineEdit *firmaadi = nullptr;
    QLineEdit *adres1 = nullptr;
    QLineEdit *adres2 = nullptr;
    QLineEdit *ilce = nullptr;
    QLineEdit *sehir = nullptr;
    QLineEdit *telefon = nullptr;
    QLineEdit *fax = nullptr;
    QLineEdit *vd = nullptr;
    QLineEdit *vn = nullptr;
    QLineEdit *yetkili = nullptr;
    QLineEdit *kullaniciadi = nullptr;
    QLineEdit *sifre = nullptr;
    QLineEdit *mail = nullptr;
    QLineEdit *kargoambar = nullptr;
    QPushButton *Button2 = nullptr; // "Gönder"
    QPushButton *Button1 = nullptr; // "Kapat"

private:
    void Button2Click();

    std::unique_ptr<DSConnection> con;
    TSonucBilgisi Bilgim;
    QString m_idsi;
};

inline const QString kIstekGonderildi = QStringLiteral("İsteğiniz Gönderildi!");

} // namespace kolvar
