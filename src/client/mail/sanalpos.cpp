#include "sanalpos.h"

#include <platform/datasethelpers.h>
#include <platform/dialogs/mesajver.h>
#include <platform/machine/machineidentity.h>
#include <server/adresler.h>
#include <server/cagrisonucu.h>

#include <QEvent>
#include <QProcess>
#include <QThread>
#include <QTimer>

namespace kolvar {

SanalPos::SanalPos(const Oturum &oturum, const Sekme &ss, std::function<void()> stokListesi, QObject *parent)
    : QObject(parent), m_oturum(oturum), m_ss(ss), m_stokListesi(std::move(stokListesi)),
      m_baslatici(
          [](const QString &program, const QStringList &args) { QProcess::startDetached(program, args); })
{
    m_ss.sayfa->installEventFilter(this);
}

void SanalPos::setBaslatici(Baslatici baslatici)
{
    m_baslatici = std::move(baslatici);
}

bool SanalPos::eventFilter(QObject *watched, QEvent *event)
{
    // The tab made the current one (not the window coming back from the
    // task bar). The messages wait until the tab switch is over, as one of
    // them moves to another tab.
    if (watched == m_ss.sayfa && event->type() == QEvent::Show && !event->spontaneous())
        QTimer::singleShot(0, this, [this] { reportErrors([this] { ssShow(); }); });
    return QObject::eventFilter(watched, event);
}

QString SanalPos::CariDurumAl()
{
    Q_ASSERT(QThread::currentThread() == thread());
    const qint64 carino = m_oturum.bilgi().CARINO();
    const CagriSonucu<QString> r =
        Cagir<QString>(m_oturum.bagc(), Bildir::Hayir,
                       [carino](TServerMethods1Client &p) { return p.CariDurumVer(int(carino)); });
    return r.tamam() ? r.deger : QString();
}

QString SanalPos::OdemeAdresi(const QString &kok, qint64 carino, const QString &firma, const QString &bakiye)
{
    return kok + QStringLiteral("//nirvokart.html?carino=") + QString::number(carino) +
           QStringLiteral("&sube=MERKEZ&firmasi=") + firma + QStringLiteral("&bakiye=") + bakiye;
}

void SanalPos::ssShow()
{
    const QString bakiye = CariDurumAl();
    if (bakiye.isEmpty()) {
        MesajVer(kPosBaglantiHatasi, mkError, {mbOK}, mbOK);
        if (m_stokListesi)
            m_stokListesi();
        emit gosterildi();
        return;
    }
    const TSonucBilgisi &b = m_oturum.bilgi();
    const QString adres = OdemeAdresi(odemeKoku(), b.CARINO(), b.CariAdi(), bakiye);
    // No engine of this platform is trusted with the card page inside the
    // tab (IEVersiyonu is 0 here): the page opens in Chrome.
    const QString chrome = ChromeYolu().trimmed();
    if (!chrome.isEmpty())
        m_baslatici(chrome, {QStringLiteral("--start-maximized"), UrlKodla(adres)});
    else
        MesajVer(kPosGuvensiz, mkWarning, {mbOK}, mbOK);
    emit gosterildi();
}

} // namespace kolvar
