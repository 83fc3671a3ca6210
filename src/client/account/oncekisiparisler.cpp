/*
 * Runs the "Önceki Siparişler" tab: a grid over the ONCEKILER data set with a context menu, filled
 * by a SekmeYukleyici worker when the program shows the tab page. The loader's prepare step
 * disables and unbinds the grid, apply fills the data set, and restore rebinds the grid, sizes the
 * columns and widens the note columns. Menu actions and the double-click run their handlers
 * through reportErrors, so a thrown error ends only that command. The order detail reads its lines
 * and footer over the main connection before the modal window opens.
 */
#include "oncekisiparisler.h"

#include "bakiyesekmesi.h"
#include "siparisayrintikolonlari.h"
#include "siparisayrintiortak.h"
#include "siparishareketleri.h"
#include "tayrinti_siparis.h"

#include <platform/clientdataset.h>
#include <platform/datasethelpers.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridtableview.h>
#include <server/beklesinu.h>
#include <transfer/baglantiu.h>

#include <QEvent>
#include <QMenu>
#include <QThread>
#include <QVBoxLayout>

namespace kolvar {

namespace {

// Width given to each note column after bestFit has sized the others.
constexpr int kNotGenisligi = 200;

// A command of the tab: an error ends it and goes to the error report.
void eylem(const std::function<void()> &komut)
{
    reportErrors(komut);
}

} // namespace

OncekiSiparisler::OncekiSiparisler(const Oturum &oturum, const Sekme &sekme, QWidget *pencere,
                                   QObject *parent)
    : QObject(parent), m_oturum(oturum), m_sekme(sekme), m_pencere(pencere),
      m_onceki(new ClientDataSet(this)), m_yukleyici(new SekmeYukleyici(this))
{
    m_onceki->setObjectName(QStringLiteral("ONCEKILER"));
    auto *yerlesim = new QVBoxLayout(m_sekme.sayfa);
    yerlesim->setContentsMargins(0, 0, 0, 0);
    cxGrid3 = new DataGrid(m_sekme.sayfa);
    cxGrid3->setObjectName(QStringLiteral("cxGrid3"));
    cxGrid3->view()->setObjectName(QStringLiteral("cxGridDBTableView2"));
    cxGrid3->setAccessibleName(QStringLiteral("Önceki Siparişler"));
    cxGrid3->setColumns(OncekiKolonlari());
    cxGrid3->setLook(OncekiGorunumu());
    cxGrid3->setDataSet(m_onceki);
    yerlesim->addWidget(cxGrid3);

    poponceki = new QMenu(cxGrid3);
    poponceki->setObjectName(QStringLiteral("poponceki"));
    S1 = poponceki->addAction(QStringLiteral("Siparişi İncele"));
    S1->setObjectName(QStringLiteral("S1"));
    poponceki->addSeparator();
    SipariBakiyeleriniz1 = poponceki->addAction(QStringLiteral("Sipariş Bakiyeleriniz"));
    SipariBakiyeleriniz1->setObjectName(QStringLiteral("SipariBakiyeleriniz1"));
    poponceki->addSeparator();
    T1 = poponceki->addAction(QStringLiteral("Tüm Siparişler"));
    T1->setObjectName(QStringLiteral("T1"));
    cxGrid3->setPopupMenu(poponceki);
    // The menu item and the double-click open the same detail.
    connect(S1, &QAction::triggered, this, [this] { eylem([this] { S1Click(); }); });
    connect(cxGrid3, &DataGrid::doubleClicked, this, [this] { eylem([this] { S1Click(); }); });
    connect(SipariBakiyeleriniz1, &QAction::triggered, this,
            [this] { eylem([this] { SipariBakiyeleriniz1Click(); }); });
    connect(T1, &QAction::triggered, this, [this] { eylem([this] { T1Click(); }); });

    // While the worker fills ONCEKILER no control reads it; the running load
    // serves a show that comes meanwhile.
    m_yukleyici->setBusyWidget(m_sekme.mesgul);
    m_yukleyici->setPrepare([this] {
        cxGrid3->setEnabled(false);
        cxGrid3->setDataSet(nullptr);
        // beginUpdate here is balanced by endUpdate in the restore step.
        cxGrid3->beginUpdate();
    });
    m_yukleyici->setApply([this](Table t) {
        // Controls are off while the table is swapped and formatted, so bound views do not follow
        // each intermediate change.
        m_onceki->disableControls();
        m_onceki->assignData(std::move(t));
        OndalikBicimle(*m_onceki);
        m_onceki->enableControls();
    });
    m_yukleyici->setRestore([this] {
        cxGrid3->setDataSet(m_onceki);
        cxGrid3->endUpdate();
        cxGrid3->setEnabled(true);
        cxGrid3->bestFit();
        for (const char16_t *alan : {u"VERENINNOTU", u"ALANNOTU"}) {
            const int c = cxGrid3->columnOfField(alan);
            // A field the loaded table lacks gives -1 and is skipped.
            if (c >= 0)
                cxGrid3->setColumnWidth(c, kNotGenisligi);
        }
    });
    // The loader's finished signal is passed on as yuklendi.
    connect(m_yukleyici, &SekmeYukleyici::finished, this, &OncekiSiparisler::yuklendi);
    // Show events of the tab page reach eventFilter, which starts the load.
    m_sekme.sayfa->installEventFilter(this);
}

OncekiSiparisler::~OncekiSiparisler() = default;

bool OncekiSiparisler::eventFilter(QObject *watched, QEvent *event)
{
    // The tab made the current one, not the window coming back from the task bar.
    if (watched == m_sekme.sayfa && event->type() == QEvent::Show && !event->spontaneous())
        soncekiShow();
    // The event is passed on unchanged; the filter only observes.
    return QObject::eventFilter(watched, event);
}

void OncekiSiparisler::soncekiShow()
{
    m_yukleyici->start(yukleme());
}

void OncekiSiparisler::cariDegisti()
{
    // A load for the previous account must not deliver its orders; the tab
    // in front loads the new account's now, a hidden one when next shown.
    if (!m_yukleyici->yerineBaslat(yukleme()) && m_sekme.sayfa->isVisible())
        soncekiShow();
}

SekmeYukleyici::Yukleme OncekiSiparisler::yukleme() const
{
    // The account number is taken when the load is made, and the lambda holds its own connection
    // copy and that number by value, so the worker touches neither this object nor the session.
    return [bagc = m_oturum.kopya(), carino = m_oturum.bilgi().CARINO()] {
        return OncekiSiparisleriAl(*bagc, carino);
    };
}

bool OncekiSiparisler::yukleniyor() const
{
    return m_yukleyici->isRunning();
}

CagriSonucu<Table> OncekiSiparisler::OncekiSiparisleriAl(const DSConnection &bagc, int carino)
{
    // Static and given the connection copy, so it reads no member from the worker thread.
    return Cagir<Table>(bagc, Bildir::Hayir,
                        [carino](TServerMethods1Client &proxy) { return proxy.OncekiSiparisler(carino); });
}

void OncekiSiparisler::S1Click()
{
    // Must run on the object's thread, since it opens a modal window.
    Q_ASSERT(QThread::currentThread() == thread());
    const int satir = cxGrid3->focusedRecord();
    // No focused row, an inactive data set or a row past the end ends the command silently, e.g.
    // focusedRecord gives -1 on an empty grid.
    if (satir < 0 || !m_onceki->isActive() || satir >= m_onceki->recordCount())
        return;
    const int idno = m_onceki->value(satir, m_onceki->fieldIndex(u"IDNO")).toInt();
    Tayrinti_siparis w(m_pencere);
    {
        // The busy cursor covers only the two server calls, not the modal window.
        const MesgulImlec imlec;
        // Both calls run even when the first fails; each failure was already shown, and the window
        // opens with whatever arrived.
        SiparisSatirlariAl(*w.sepet, idno);
        SiparisDipAl(*w.asagi, idno);
    }
    // Totals are computed from the loaded lines before the window shows.
    w.SepetHesapla();
    w.exec();
}

bool OncekiSiparisler::SiparisSatirlariAl(ClientDataSet &dataset, int idno)
{
    const int carino = m_oturum.bilgi().CARINO();
    CagriSonucu<Table> r =
        BaglantiylaCagir<Table>(m_oturum.bagc(), Bildir::Evet, [carino, idno](TServerMethods1Client &proxy) {
            return proxy.SiparisAyrintisi2(carino, idno);
        });
    // On failure the data set keeps its earlier contents.
    if (!sonucuBildir(r))
        return false;
    dataset.disableControls();
    dataset.assignData(std::move(r.deger));
    OndalikBicimle(dataset);
    dataset.enableControls();
    return true;
}

bool OncekiSiparisler::SiparisDipAl(TSiparisDipAyrinti &dip, int idno)
{
    // The server finds the order's account itself.
    const CagriSonucu<void> r =
        BaglantiylaCagir<void>(m_oturum.bagc(), Bildir::Evet, [&dip, idno](TServerMethods1Client &proxy) {
            // A null answer leaves `dip` as it was.
            if (const TSiparisDipAyrinti *d = proxy.SiparisAytintisiDip(0, idno))
                dip.Kopyala(*d);
        });
    return sonucuBildir(r);
}

void OncekiSiparisler::SipariBakiyeleriniz1Click()
{
    // The account number is read at the click, so it follows cariDegisti.
    BakiyeSiparislerAc(m_pencere, m_oturum, BakiyeAcilisi::Modal, m_oturum.bilgi().CARINO());
}

void OncekiSiparisler::T1Click()
{
    TumSiparislerAc(m_pencere, m_oturum, 0);
}

} // namespace kolvar
