#pragma once

#include <platform/connection/dsconnection.h>
#include <transfer/baglantiu.h>

#include <QDialog>
#include <QStringList>

#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kolvar {

// Lines as one comma text: joined with ",", a line holding a blank, a control
// character, a comma or a double quote written between double quotes with
// its quotes doubled, an empty line an empty item.
QString VirgulMetni(const QStringList &satirlar);

// "Mail Gönder": a subject and a body the server mails to the account's
// representative together with the customer record of this computer. The
// window works on its own copies of the connection and the session record.
class Tmailform : public QDialog
{
    Q_OBJECT
public:
    // Ac: `b` is copied, `c` cloned.
    Tmailform(QWidget *owner, const TSonucBilgisi &b, const DSConnection &c);
    ~Tmailform() override;

    // True when both fields hold something; else the first empty one is
    // selected, focused and named in a warning.
    bool MailKontrol();
    // The background step: true when an error happened.
    static bool MailGonder(DSConnection &con, const QString &idsi, const QString &baslik,
                           const QString &konu);

    QLineEdit *baslik = nullptr;
    QPlainTextEdit *konu = nullptr;
    QPushButton *Button2 = nullptr; // "Gönder"
    QPushButton *Button1 = nullptr; // "Kapat"

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    // After the message of a send, whatever its outcome.
    void gonderimBitti(bool hata);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Button2Click();
    void Button1Click();
    bool gonderiliyor() const;

    std::shared_ptr<DSConnection> con;
    TSonucBilgisi Bilgim;
    QString m_idsi;
};

inline const QString kMailGonderildi = QStringLiteral("Mail Gönderildi !");
inline const QString kMailHatasi = QStringLiteral("Mail Göndermede Hata\r\nLütfen Tekrar Deneyin !");

} // namespace kolvar
