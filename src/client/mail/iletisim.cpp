#include "iletisim.h"

#include "kullanicikayitu.h"
#include "mailformu.h"

#include <platform/async/background.h>
#include <server/adresler.h>

#include <QDesktopServices>
#include <QLineEdit>
#include <QUrl>

namespace kolvar {

Iletisim::Iletisim(const Oturum &oturum, QWidget *pencere, QLineEdit *araedit, QObject *parent)
    : QObject(parent), m_oturum(oturum), m_pencere(pencere), m_araedit(araedit)
{}

void Iletisim::M1Click()
{
    Tmailform w(m_pencere, m_oturum.bilgi(), m_oturum.bagc());
    w.exec();
}

void Iletisim::N4Click()
{
    // The window fills itself from the server before it is shown; an error
    // of that call goes to the error report, and no window opens.
    reportErrors([this] {
        Tkullanicikayit w(m_pencere, m_oturum.bilgi(), m_oturum.bagc());
        w.exec();
    });
}

QString Iletisim::WebSitesiAdresi()
{
    return QStringLiteral("http://") + adresler().web + QStringLiteral("/");
}

QString Iletisim::WebSitesiAdi()
{
    const QString host = QUrl(WebSitesiAdresi()).host();
    return host.isEmpty() ? adresler().web : host;
}

void Iletisim::websitesi1Click()
{
    QDesktopServices::openUrl(QUrl(WebSitesiAdresi()));
    if (m_araedit) {
        m_araedit->selectAll();
        m_araedit->setFocus();
    }
}

} // namespace kolvar
