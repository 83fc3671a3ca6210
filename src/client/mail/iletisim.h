#pragma once

#include <server/oturum.h>

#include <QObject>
#include <QPointer>

class QLineEdit;
class QWidget;

namespace kolvar {

// The general menu's ways of reaching the distributor: the mail window, the
// password-change request and the web site.
class Iletisim : public QObject
{
    Q_OBJECT
public:
    // `pencere` owns the windows opened; `araedit` gets the focus back
    // after the web site is opened.
    Iletisim(const Oturum &oturum, QWidget *pencere, QLineEdit *araedit, QObject *parent);

    void M1Click();         // "Mail Gönder"
    void N4Click();         // "Şifre Değiştirme İsteği"
    void websitesi1Click(); // the web site's root page

    // The web site's host name, the menu item's caption.
    static QString WebSitesiAdi();
    static QString WebSitesiAdresi();

private:
    Oturum m_oturum;
    QPointer<QWidget> m_pencere;
    QPointer<QLineEdit> m_araedit;
};

} // namespace kolvar
