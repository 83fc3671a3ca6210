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
    calistir(std::move(load));
    return true;
}

bool SekmeYukleyici::yerineBaslat(Yukleme load)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!isRunning())
        return false;
    calistir(std::move(load));
    return true;
}

void SekmeYukleyici::calistir(Yukleme load)
{
    // A later start of the same tracker supersedes this one.
    Async(std::move(load))->Izle(m_iz)->Await(this, [this](CagriSonucu<Table> sonuc) {
        bitir(std::move(sonuc));
    });
}

void SekmeYukleyici::bitir(CagriSonucu<Table> sonuc)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const bool kendiMetni = sonuc.reddedildi() && m_red == Red::KendiMetni;
    bool hata = !sonuc.tamam() && !kendiMetni;
    // A table the tab cannot take is a failed load, never a tab left
    // disabled under the busy sign: the rest runs, then the error is reported.
    std::exception_ptr istisna;
    try {
        if (sonuc.tamam() && m_apply)
            m_apply(std::move(sonuc.deger));
    } catch (...) {
        istisna = std::current_exception();
    }
    try {
        if (m_restore)
            m_restore();
    } catch (...) {
        if (!istisna)
            istisna = std::current_exception();
    }
    if (istisna)
        hata = true;
    if (m_busy)
        m_busy->hide();
    if (m_finish)
        m_finish(hata);
    QPointer<SekmeYukleyici> self(this);
    if (istisna)
        detail::reportBackgroundError(istisna);
    else if (hata)
        BaglantiHatasiGoster();
    else if (kendiMetni)
        reportError(sonuc.mesaj);
    if (self)
        Q_EMIT finished(hata);
}

} // namespace kolvar
