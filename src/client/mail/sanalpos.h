#pragma once

#include <platform/window/sekme.h>
#include <server/oturum.h>

#include <QObject>
#include <QStringList>

#include <functional>

namespace kolvar {

// The "Sanal Pos" tab: every showing asks the server for the account's
// balance and opens the vendor's payment page for it in Chrome.
class SanalPos : public QObject
{
    Q_OBJECT
public:
    // `stokListesi` brings the stock list tab to the front.
    SanalPos(const Oturum &oturum, const Sekme &ss, std::function<void()> stokListesi, QObject *parent);

    // The account's balance text; empty when it cannot be had.
    QString CariDurumAl();
    void ssShow();

    // The payment page's address, unencoded: `kok` is "scheme://host[:port]".
    static QString OdemeAdresi(const QString &kok, qint64 carino, const QString &firma,
                               const QString &bakiye);

    // Starts a program apart from the client (tests record the call).
    using Baslatici = std::function<void(const QString &program, const QStringList &args)>;
    void setBaslatici(Baslatici baslatici);

Q_SIGNALS:
    // After a showing has done what it does (page opened, or a message shown).
    void gosterildi();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Oturum m_oturum;
    Sekme m_ss;
    std::function<void()> m_stokListesi;
    Baslatici m_baslatici;
};

inline const QString kPosBaglantiHatasi =
    QStringLiteral("Bağlantı Hatası \r\nLütfen Sonra Tekrar Deneyiniz !");
inline const QString kPosGuvensiz =
    QStringLiteral("Sisteminiz Güvenli Değil\r\nÖdeme Alamıyoruz !\r\nLütfen Windows'u güncelleyiniz");

} // namespace kolvar
