#include "ekstresekmesi.h"

#include "ayrinti_faturau.h"
#include "ayrinti_tahsilatu.h"
#include "ekstrehesabi.h"
#include "ekstrekolonlari.h"

#include <catalogue/bildirimkapali.h>
#include <platform/async/background.h>
#include <platform/clientdataset.h>
#include <platform/datasethelpers.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridheaderview.h>
#include <platform/grid/gridtableview.h>
#include <platform/widgets/mesgulimlec.h>
#include <server/beklesinu.h>
#include <server/cagrisonucu.h>
#include <transfer/baglantiu.h>

#include <QDate>
#include <QEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace kolvar {

namespace {

// A document's call on the main connection under the busy cursor; the
// failed connection is reported once the cursor is back, not under it.
template <typename T, typename Work> CagriSonucu<T> bekleyerekCagir(DSConnection &bagc, Work &&work)
{
    CagriSonucu<T> r;
    {
        const MesgulImlec mesgul;
        r = BaglantiylaCagir<T>(bagc, Bildir::Hayir, std::forward<Work>(work));
    }
    if (r.baglantiYok())
        BaglantiHatasiGoster();
    return r;
}

// A reader's rows into a window's dataset, its views told once at the end.
void satirlariKopyala(ClientDataSet &ds, const CagriSonucu<Table> &r)
{
    if (!sonucuBildir(r))
        return;
    BildirimKapali kapali(ds);
    ds.copyReader(r.deger);
}

} // namespace

void EnGenisSatirlaraSigdir(DataGrid &grid, const ClientDataSet &ds)
{
    const Table &t = ds.table();
    const QFontMetrics fm(grid.look().font);
    grid.beginUpdate();
    for (int c : grid.visibleColumns()) {
        const int f = ds.fieldIndex(grid.columns().at(c).field);
        int w = grid.header()->sectionSizeHint(c);
        if (f < 0 || t.rowCount() == 0) {
            grid.setColumnWidth(c, w);
            continue;
        }
        // The few rows whose text can be the widest, found without
        // formatting every row: the longest texts, the largest amounts.
        QList<int> adaylar{0, t.rowCount() - 1};
        if (ds.field(f).kind == FieldKind::Float) {
            int enBuyuk = 0, enKucuk = 0;
            for (int r = 1; r < t.rowCount(); ++r) {
                const double v = t.real(r, f);
                if (v > t.real(enBuyuk, f))
                    enBuyuk = r;
                if (v < t.real(enKucuk, f))
                    enKucuk = r;
            }
            adaylar << enBuyuk << enKucuk;
        } else if (ds.field(f).kind == FieldKind::String) {
            // Three, as in a proportional font a shorter text may be wider.
            QList<int> uzun;
            for (int r = 0; r < t.rowCount(); ++r) {
                const qsizetype n = t.stringView(r, f).size();
                if (uzun.size() < 3 || n > t.stringView(uzun.last(), f).size()) {
                    auto yer = std::find_if(uzun.begin(), uzun.end(),
                                            [&](int u) { return n > t.stringView(u, f).size(); });
                    uzun.insert(yer, r);
                    if (uzun.size() > 3)
                        uzun.removeLast();
                }
            }
            adaylar << uzun;
        }
        for (int r : std::as_const(adaylar))
            w = std::max(w, fm.horizontalAdvance(ds.displayText(r, f)) + 10);
        // A day and month of two digits, wherever such a date is.
        if (ds.field(f).kind == FieldKind::Date)
            w = std::max(
                w, fm.horizontalAdvance(QLocale().toString(QDate(2088, 12, 28), QLocale::ShortFormat)) + 10);
        grid.setColumnWidth(c, w);
    }
    grid.endUpdate();
}

CariEkstreSekmesi::CariEkstreSekmesi(const Oturum &oturum, const Sekme &sekme, QObject *parent)
    : QObject(parent), m_oturum(oturum), m_sekme(sekme), m_ekstre(new ClientDataSet(this)),
      m_yukleyici(new SekmeYukleyici(this))
{
    m_ekstre->setObjectName(QStringLiteral("EKSTRE"));
    auto *yerlesim = new QVBoxLayout(m_sekme.sayfa);
    yerlesim->setContentsMargins(0, 0, 0, 0);
    cxGrid5 = new DataGrid(m_sekme.sayfa);
    cxGrid5->setObjectName(QStringLiteral("cxGrid5"));
    cxGrid5->view()->setObjectName(QStringLiteral("cxGridDBTableView4"));
    cxGrid5->setAccessibleName(QStringLiteral("Cari Ekstre"));
    cxGrid5->setColumns(EkstreKolonlari());
    cxGrid5->setLook(EkstreGorunumu());
    cxGrid5->setSortingEnabled(false);
    cxGrid5->setSummaries(EkstreOzetleri());
    cxGrid5->setDataSet(m_ekstre);
    yerlesim->addWidget(cxGrid5);

    popekstre = new QMenu(cxGrid5);
    popekstre->setObjectName(QStringLiteral("popekstre"));
    H1 = popekstre->addAction(QStringLiteral("Hareket İncele"));
    H1->setObjectName(QStringLiteral("H1"));
    cxGrid5->setPopupMenu(popekstre);
    connect(H1, &QAction::triggered, this, [this] { reportErrors([this] { H1Click(); }); });
    connect(cxGrid5, &DataGrid::doubleClicked, this,
            [this] { reportErrors([this] { cxGridDBTableView4DblClick(); }); });

    // The grid is away from the dataset while the worker loads; the balance
    // is worked out before it comes back, also after a failed load.
    m_yukleyici->setBusyWidget(m_sekme.mesgul);
    m_yukleyici->setPrepare([this] {
        cxGrid5->setEnabled(false);
        cxGrid5->setDataSet(nullptr);
        cxGrid5->beginUpdate();
    });
    m_yukleyici->setApply([this](Table t) {
        BildirimKapali kapali(*m_ekstre);
        m_ekstre->copyReader(t);
    });
    m_yukleyici->setRestore([this] {
        // The grid comes back whatever the balance step makes of the rows.
        const auto geri = qScopeGuard([this] {
            cxGrid5->setDataSet(m_ekstre);
            // Type names and descriptions whole, not cut at a default width.
            EnGenisSatirlaraSigdir(*cxGrid5, *m_ekstre);
            cxGrid5->endUpdate();
            cxGrid5->setEnabled(true);
        });
        BakiyeHesapla(*m_ekstre);
        OndalikBicimle(*m_ekstre);
    });
    connect(m_yukleyici, &SekmeYukleyici::finished, this, &CariEkstreSekmesi::yuklendi);

    m_sekme.sayfa->installEventFilter(this);
}

CariEkstreSekmesi::~CariEkstreSekmesi() = default;

bool CariEkstreSekmesi::eventFilter(QObject *watched, QEvent *event)
{
    // The tab made the current one, not the window back from the task bar.
    if (watched == m_sekme.sayfa && event->type() == QEvent::Show && !event->spontaneous())
        sccariekstreShow();
    return QObject::eventFilter(watched, event);
}

QWidget *CariEkstreSekmesi::pencere() const
{
    return m_sekme.sayfa->window();
}

void CariEkstreSekmesi::sccariekstreShow()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // A show during a load is served by the running load.
    if (m_yukleyici->isRunning())
        return;
    m_yukleyici->start(yukleme());
}

void CariEkstreSekmesi::cariDegisti()
{
    // A load for the previous account must not deliver its rows; the tab
    // in front loads the new account's now, a hidden one when next shown.
    if (!m_yukleyici->yerineBaslat(yukleme()) && m_sekme.sayfa->isVisible())
        sccariekstreShow();
}

SekmeYukleyici::Yukleme CariEkstreSekmesi::yukleme() const
{
    return [bagc = m_oturum.kopya(), carino = m_oturum.bilgi().CARINO()] {
        return Cagir<Table>(*bagc, Bildir::Hayir,
                            [carino](TServerMethods1Client &p) { return p.CariEkstreVer(carino); });
    };
}

bool CariEkstreSekmesi::yukleniyor() const
{
    return m_yukleyici->isRunning();
}

void CariEkstreSekmesi::H1Click()
{
    const int satir = cxGrid5->focusedRecord();
    if (satir < 0 || !KayitVarmi(*m_ekstre))
        return;
    m_ekstre->setRecNo(satir);
    const QString turAdi = m_ekstre->fieldValue(u"TURADI").toString();
    const int idno = m_ekstre->fieldValue(u"IDNO").toInt();
    switch (EvrakTuruBul(turAdi)) {
    case EvrakTuru::Fatura: FaturaAc(idno); break;
    case EvrakTuru::Tahsilat: TahsilatAc(idno); break;
    case EvrakTuru::Yok: break;
    }
}

void CariEkstreSekmesi::cxGridDBTableView4DblClick()
{
    H1Click();
}

void CariEkstreSekmesi::setPencereGosterici(PencereGosterici gosterici)
{
    m_gosterici = std::move(gosterici);
}

void CariEkstreSekmesi::goster(QDialog &w)
{
    if (m_gosterici)
        m_gosterici(w);
    else
        w.exec();
}

void CariEkstreSekmesi::FaturaAc(int idno)
{
    Tayrinti_fatura w(pencere());
    FaturaSatirlariAl(*w.fatura, idno);
    FaturaAltAl(*w.alt, idno);
    w.EnIyile();
    goster(w);
}

void CariEkstreSekmesi::FaturaSatirlariAl(ClientDataSet &ds, int idno)
{
    const int carino = m_oturum.bilgi().CARINO();
    satirlariKopyala(ds, bekleyerekCagir<Table>(m_oturum.bagc(), [&](TServerMethods1Client &p) {
                         return p.FaturaGetir(carino, idno);
                     }));
}

void CariEkstreSekmesi::FaturaAltAl(ClientDataSet &ds, int idno)
{
    satirlariKopyala(ds, bekleyerekCagir<Table>(m_oturum.bagc(), [&](TServerMethods1Client &p) {
                         return p.FaturaAltGetir(idno);
                     }));
}

void CariEkstreSekmesi::TahsilatAc(int idno)
{
    Tayrinti_tahsilat w(pencere());
    int sirano = 0;
    TahsilatAl(*w.TAH, idno, sirano);
    w.EnIyile();
    w.belgeyaz->setVisible(sirano > 0);
    w.con = &m_oturum.bagc();
    w.sirano = sirano;
    goster(w);
}

void CariEkstreSekmesi::TahsilatAl(ClientDataSet &ds, int idno, int &sirano)
{
    struct Cevap {
        Table satirlar;
        int sirano = 0;
    };
    const CagriSonucu<Cevap> r = bekleyerekCagir<Cevap>(m_oturum.bagc(), [idno](TServerMethods1Client &p) {
        Cevap c;
        c.satirlar = p.Tahsilat(idno);
        c.sirano = p.SanalposSiranoVer(idno);
        return c;
    });
    if (!sonucuBildir(r))
        return;
    sirano = r.deger.sirano;
    BildirimKapali kapali(ds);
    ds.copyReader(r.deger.satirlar);
}

} // namespace kolvar
