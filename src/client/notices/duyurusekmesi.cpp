/*
 * Builds the announcement grid inside the tab page and reloads it each time the tab becomes
 * current. DurulariAl runs on a worker with a connection copy, turning the server records into
 * Duyuru items or into a connection or refusal outcome. The Await handler on this object's thread
 * swaps the model, unlocks the grid, reports any failure and emits yuklendi. A double click
 * follows the current row's target.
 */
#include "duyurusekmesi.h"

#include "duyurudelegesi.h"
#include "hexcoz.h"

#include <platform/async/background.h>
#include <platform/dialogs/mesajver.h>
#include <server/baglanti.h>
#include <server/cagrisonucu.h>
#include <transfer/mobilstokunit.h>

#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

namespace kolvar {

namespace {

// A fixed row height and picture-column width that the delegate fits each picture into.
constexpr int kSatirYuksekligi = 405;
constexpr int kResimGenisligi = 605;

} // namespace

DuyuruSekmesi::DuyuruSekmesi(const Oturum &oturum, const Sekme &sekme, Yonlendirme yon, QObject *parent)
    : QObject(parent), m_oturum(oturum), m_sekme(sekme), m_yon(std::move(yon)),
      m_model(new DuyuruModeli(this))
{
    auto *layout = new QVBoxLayout(m_sekme.sayfa);
    layout->setContentsMargins(0, 0, 0, 0);
    cxGridduyuru = new QTableView(m_sekme.sayfa);
    cxGridduyuru->setObjectName(QStringLiteral("cxGridduyuru"));
    cxGridduyuru->setAccessibleName(QStringLiteral("Duyurular"));
    cxGridduyuru->setModel(m_model);
    // The delegate is parented to the grid and lives as long as the grid does.
    cxGridduyuru->setItemDelegate(new DuyuruDelegesi(cxGridduyuru));
    cxGridduyuru->horizontalHeader()->hide();
    cxGridduyuru->verticalHeader()->hide();
    cxGridduyuru->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cxGridduyuru->verticalHeader()->setDefaultSectionSize(kSatirYuksekligi);
    cxGridduyuru->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cxGridduyuru->setColumnWidth(DuyuruModeli::Resim, kResimGenisligi);
    // Title and target stay in the model for the roles but are never shown.
    cxGridduyuru->setColumnHidden(DuyuruModeli::Baslik, true);
    cxGridduyuru->setColumnHidden(DuyuruModeli::Arama, true);
    cxGridduyuru->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGridduyuru->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGridduyuru->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGridduyuru->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    cxGridduyuru->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    cxGridduyuru->setShowGrid(false);
    cxGridduyuru->setSortingEnabled(false);
    cxGridduyuru->setDragEnabled(false);
    layout->addWidget(cxGridduyuru);
    connect(cxGridduyuru, &QTableView::doubleClicked, this, &DuyuruSekmesi::cxGridduyuruBandedDuyuruDblClick);
    m_sekme.sayfa->installEventFilter(this);
}

bool DuyuruSekmesi::eventFilter(QObject *watched, QEvent *event)
{
    // Only a non-spontaneous Show counts, meaning the tab became current rather than the window
    // returning from minimized.
    if (watched == m_sekme.sayfa && event->type() == QEvent::Show && !event->spontaneous())
        sTabSheetduyuruShow();
    return QObject::eventFilter(watched, event);
}

DuyuruSekmesi::Yukleme DuyuruSekmesi::DuyurulariAl(const DSConnection &bagc)
{
    Yukleme y;
    CagriSonucu<QList<TAcilisEkran>> r =
        Cagir<QList<TAcilisEkran>>(bagc, Bildir::Hayir, [](TServerMethods1Client &p) {
            const TAcilisEkranlariki *e = p.AcilisEkranlarVer2();
            return e ? e->Ekranlar() : QList<TAcilisEkran>();
        });
    // A connection failure and a server refusal are kept apart so each gets its own message.
    if (r.baglantiYok()) {
        y.baglantiYok = true;
        return y;
    }
    if (!r.tamam()) {
        y.red = r.mesaj;
        return y;
    }
    QList<Duyuru> liste;
    liste.reserve(r.deger.size());
    for (const TAcilisEkran &e : std::as_const(r.deger)) {
        Duyuru d;
        // A record without picture text stays null and skips hex decoding.
        if (!e.Resim().isEmpty())
            d.resim = resimCoz(HexCoz(e.Resim()));
        d.baslik = e.Baslik();
        d.arama = e.Arama();
        liste.append(std::move(d));
    }
    y.liste = std::move(liste);
    return y;
}

void DuyuruSekmesi::sTabSheetduyuruShow()
{
    // The busy indicator is optional for a tab.
    if (m_sekme.mesgul)
        m_sekme.mesgul->show();
    // The grid is locked and frozen until the answer arrives.
    cxGridduyuru->setEnabled(false);
    cxGridduyuru->setUpdatesEnabled(false);
    // The newest showing delivers: the grid ends as the last load left it.
    Async([bagc = m_oturum.kopya()] { return DuyurulariAl(*bagc); })
        ->Izle(m_iz)
        ->Await(this, [this](Yukleme y) {
            Q_ASSERT(QThread::currentThread() == thread());
            // Only a successful load replaces the rows; on failure the previous rows stay.
            if (y.liste)
                m_model->degistir(std::move(*y.liste));
            cxGridduyuru->setUpdatesEnabled(true);
            cxGridduyuru->setEnabled(true);
            if (m_sekme.mesgul)
                m_sekme.mesgul->hide();
            if (y.baglantiYok)
                MesajVer(kBaglantiKurulamiyor, mkError, {mbOK}, mbOK, cxGridduyuru->window());
            else if (!y.red.isEmpty())
                reportError(y.red);
            // The argument is true when the load failed, with the grid left as it was.
            emit yuklendi(!y.liste.has_value());
        });
}

void DuyuruSekmesi::cxGridduyuruBandedDuyuruDblClick()
{
    const QModelIndex current = cxGridduyuru->currentIndex();
    // With no current row, a double click does nothing.
    if (!current.isValid())
        return;
    HedefeGit(current.data(DuyuruModeli::AramaRolu).toString(), m_yon);
}

} // namespace kolvar
