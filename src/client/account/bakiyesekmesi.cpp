/*
 * Opens the order balances window in three ways and adapts its columns and price menu to the
 * signed-in account type. BakiyeSiparislerAc builds a window on the stack, loads it and runs it
 * modally, so the window is destroyed when exec returns. BakiyelerSekmesi watches the tab page: a
 * non-spontaneous show embeds and loads a new window, and a hide detaches it and schedules its
 * deletion. The QPointer reads null if the window is destroyed by other means.
 */
#include "bakiyesekmesi.h"

#include "bakiyesiparisler.h"
#include "siparisayrintidip.h"

#include <transfer/baglantiu.h>

#include <QAction>
#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace kolvar {

void BakiyeKolonlariUyarla(Tbakiyesiparisler &w, BakiyeAcilisi acilis, int musteriTipi)
{
    // Types 1 and 2 count as representatives. Type 2 also sees the first price and gets "Fiyat
    // Değiştir".
    const bool temsilci = musteriTipi == 1 || musteriTipi == 2;
    if (musteriTipi == 2) {
        w.kolonGoster(QStringLiteral("ILKFIYAT"), true);
        w.F1->setVisible(true);
    }
    if (temsilci || acilis == BakiyeAcilisi::Temsilci) {
        w.kolonGoster(QStringLiteral("ELDEKI"), true);
        // The modal opening adds the stock on hand but not the order columns.
        if (acilis != BakiyeAcilisi::Modal) {
            w.kolonGoster(QStringLiteral("ALINANSIPARIS"), true);
            w.kolonGoster(QStringLiteral("VERILENSIPARIS"), true);
        }
    }
    // Type 3 loses the status column except in a representative's opening.
    if (musteriTipi == 3 && acilis != BakiyeAcilisi::Temsilci)
        w.kolonGoster(QStringLiteral("DURUM"), false);
}

void BakiyeSiparislerAc(QWidget *owner, const Oturum &oturum, BakiyeAcilisi acilis, int carino)
{
    TSonucBilgisi bilgi;
    // A copy of the session record, so replacing CARINO leaves the session untouched.
    bilgi.Kopyala(oturum.bilgi());
    bilgi.setCARINO(carino);
    const int tip = oturum.bilgi().MusteriTipi();
    Tbakiyesiparisler w(owner, &oturum.bagc(), bilgi, tip);
    BakiyeKolonlariUyarla(w, acilis, tip);
    // The data is loaded before the window is shown.
    w.BakiyeAlalim();
    if (acilis == BakiyeAcilisi::Temsilci) {
        w.setWindowState(Qt::WindowMaximized);
    } else {
        w.Goster();
    }
    w.exec();
}

BakiyelerSekmesi::BakiyelerSekmesi(const Oturum &oturum, QWidget *sayfa, QObject *parent)
    : QObject(parent), m_oturum(oturum), m_sayfa(sayfa)
{
    auto *yerlesim = new QVBoxLayout(m_sayfa);
    yerlesim->setContentsMargins(0, 0, 0, 0);
    m_sayfa->installEventFilter(this);
}

BakiyelerSekmesi::~BakiyelerSekmesi() = default;

Tbakiyesiparisler *BakiyelerSekmesi::benimbakiyesiparisler() const
{
    return m_pencere;
}

bool BakiyelerSekmesi::eventFilter(QObject *watched, QEvent *event)
{
    // The tab made current or left; not the window minimised and back.
    if (watched == m_sayfa && !event->spontaneous()) {
        if (event->type() == QEvent::Show)
            sTabbakiyelerShow();
        else if (event->type() == QEvent::Hide)
            sTabbakiyelerHide();
    }
    return QObject::eventFilter(watched, event);
}

void BakiyelerSekmesi::sTabbakiyelerShow()
{
    // A second show without a hide between keeps the instance it has.
    if (m_pencere)
        return;
    const int tip = m_oturum.bilgi().MusteriTipi();
    auto *w = new Tbakiyesiparisler(m_sayfa, &m_oturum.bagc(), m_oturum.bilgi(), tip);
    // Drops the dialog's window flags before it goes into the page's layout.
    w->setWindowFlags(Qt::Widget); // a part of the tab, without a frame
    BakiyeKolonlariUyarla(*w, BakiyeAcilisi::Sekme, tip);
    // That button closes the window, which has no place in a tab.
    w->dip->Button1->hide();
    m_pencere = w;
    m_sayfa->layout()->addWidget(w);
    w->BakiyeAlalim();
    w->show();
}

void BakiyelerSekmesi::sTabbakiyelerHide()
{
    Tbakiyesiparisler *w = m_pencere;
    // m_pencere is cleared first, so a show that arrives before the deletion builds a new window.
    m_pencere = nullptr;
    if (!w)
        return;
    w->hide();
    // The window is freed from the event loop rather than at once.
    w->deleteLater();
}

} // namespace kolvar
