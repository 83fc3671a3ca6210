#include "beklesinu.h"

#include <server/baglanti.h>

#include <platform/dialogs/mesajver.h>

#include <QPointer>
#include <QThread>

namespace kolvar {

void BaglantiHatasiGoster()
{
    MesajVer(kBaglantiKurulamiyor, 1, {MsgButton::OK}, MsgButton::OK);
}

SekmeYukleyici::SekmeYukleyici(QObject *parent) : QObject(parent) {}

bool SekmeYukleyici::start(Yukleme load)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (isRunning())
        return false;
    if (m_busy)
        m_busy->show();
    if (m_prepare)
        m_prepare();
    Async(std::move(load))->Izle(m_iz)->Await(this, [this](CagriSonucu<Table> sonuc) {
        bitir(std::move(sonuc));
    });
    return true;
}

void SekmeYukleyici::bitir(CagriSonucu<Table> sonuc)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const bool kendiMetni = sonuc.reddedildi() && m_red == Red::KendiMetni;
    const bool hata = !sonuc.tamam() && !kendiMetni;
    if (sonuc.tamam() && m_apply)
        m_apply(std::move(sonuc.deger));
    if (m_restore)
        m_restore();
    if (m_busy)
        m_busy->hide();
    if (m_finish)
        m_finish(hata);
    QPointer<SekmeYukleyici> self(this);
    if (hata)
        BaglantiHatasiGoster();
    else if (kendiMetni)
        reportError(sonuc.mesaj);
    if (self)
        Q_EMIT finished(hata);
}

} // namespace kolvar
