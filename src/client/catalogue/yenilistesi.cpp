#include "yenilistesi.h"

#include "bildirimkapali.h"
#include "stokayrinti.h"
#include "stokkolonlari.h"

#include <platform/clientdataset.h>
#include <platform/datasethelpers.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridtableview.h>
#include <server/baglanti.h>
#include <server/beklesinu.h>
#include <transfer/baglantiu.h>

#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kolvar {

namespace {

DataGrid *izgaraKur(QWidget *sayfa, const char *ad, const char *gorunum, QList<GridColumn> kolonlar,
                    const GridLook &look, ClientDataSet *ds)
{
    auto *yerlesim = new QVBoxLayout(sayfa);
    yerlesim->setContentsMargins(0, 0, 0, 0);
    auto *grid = new DataGrid(sayfa);
    grid->setObjectName(QLatin1String(ad));
    grid->view()->setObjectName(QLatin1String(gorunum));
    grid->setColumns(std::move(kolonlar));
    grid->setLook(look);
    grid->setSummaries({{QStringLiteral("BARKOD"), SummaryKind::Count}});
    grid->setDataSet(ds);
    yerlesim->addWidget(grid);
    return grid;
}

// The UI-thread halves of a tab load: the grid is disabled, detached and in
// a batch update while the worker loads; the table is put into the dataset
// before the grid comes back; a load that succeeded puts the row count
// before `baslik` in the tab's caption. A refused call is no failed load: its
// own text follows.
void yukleyiciBagla(SekmeYukleyici *y, DataGrid *grid, ClientDataSet *ds, const Sekme &sekme,
                    const QString &baslik)
{
    y->setBusyWidget(sekme.mesgul);
    y->setRed(SekmeYukleyici::Red::KendiMetni);
    y->setPrepare([grid] {
        grid->setEnabled(false);
        grid->setDataSet(nullptr);
        grid->beginUpdate();
    });
    y->setApply([ds](Table t) {
        BildirimKapali kapali(*ds);
        ds->assignData(std::move(t));
        OndalikBicimle(*ds);
    });
    y->setRestore([grid, ds] {
        grid->setDataSet(ds);
        grid->endUpdate();
        grid->setEnabled(true);
    });
    y->setFinish([ds, baslikYaz = sekme.baslik, baslik](bool hata) {
        if (!hata && baslikYaz)
            baslikYaz(QString::number(ds->recordCount()) + baslik);
    });
}

} // namespace

YeniKampanyaliListeler::YeniKampanyaliListeler(const Oturum &oturum, const Sekme &yeniler,
                                               const Sekme &kampanyali, StokAyrinti *ayrinti, QObject *parent)
    : QObject(parent), m_oturum(oturum), m_ayrinti(ayrinti), m_syeniler(yeniler.sayfa),
      m_skampanyali(kampanyali.sayfa), m_yeniler(new ClientDataSet(this)), m_kampstok(new ClientDataSet(this))
{
    m_yeniler->setObjectName(QStringLiteral("YENILER"));
    m_kampstok->setObjectName(QStringLiteral("kampstok"));

    m_cxGrid6 =
        izgaraKur(m_syeniler, "cxGrid6", "cxGridDBTableView5", YeniKolonlari(), YeniGorunumu(), m_yeniler);
    m_cxkampanyali = izgaraKur(m_skampanyali, "cxkampanyali", "cxGridDBTableViewkampanyali",
                               KampanyaliKolonlari(), KampanyaliGorunumu(), m_kampstok);
    connect(m_cxGrid6, &DataGrid::doubleClicked, this, &YeniKampanyaliListeler::cxGridDBTableView5DblClick);
    connect(m_cxkampanyali, &DataGrid::doubleClicked, this,
            &YeniKampanyaliListeler::cxGridDBTableViewkampanyaliDblClick);
    m_cxGrid6->installEventFilter(this);
    m_cxkampanyali->installEventFilter(this);

    // Each tab goes through its own loader, which starts no second load
    // while one runs: a show during a load is served by the running load,
    // and two loads never fill one dataset at the same time.
    m_yeniYukleyici = new SekmeYukleyici(this);
    yukleyiciBagla(m_yeniYukleyici, m_cxGrid6, m_yeniler, yeniler, QStringLiteral("=Yeni Stoklar"));
    connect(m_yeniYukleyici, &SekmeYukleyici::finished, this, &YeniKampanyaliListeler::yenilerYuklendi);

    m_kampYukleyici = new SekmeYukleyici(this);
    yukleyiciBagla(m_kampYukleyici, m_cxkampanyali, m_kampstok, kampanyali, QStringLiteral("=Kampanyalı"));
    connect(m_kampYukleyici, &SekmeYukleyici::finished, this, &YeniKampanyaliListeler::kampanyalilarYuklendi);

    m_syeniler->installEventFilter(this);
    m_skampanyali->installEventFilter(this);

    hesapGorunumuUygula(HesapGorunumuAl(0));
}

// A load still running holds only its connection copy and its answer.
YeniKampanyaliListeler::~YeniKampanyaliListeler() = default;

bool YeniKampanyaliListeler::eventFilter(QObject *watched, QEvent *event)
{
    // A page becoming visible (not the window coming back from the task bar).
    if (event->type() == QEvent::Show && !event->spontaneous()) {
        if (watched == m_syeniler)
            syenilerShow();
        else if (watched == m_skampanyali)
            skampanyaliShow();
    } else if (event->type() == QEvent::Resize) {
        if (watched == m_cxGrid6)
            cxGrid6Resize();
        else if (watched == m_cxkampanyali)
            cxkampanyaliResize();
    }
    return QObject::eventFilter(watched, event);
}

void YeniKampanyaliListeler::syenilerShow()
{
    if (m_yeniYukleyici->isRunning())
        return;
    m_yeniYukleyici->start(yenilerYuklemesi());
}

void YeniKampanyaliListeler::skampanyaliShow()
{
    if (m_kampYukleyici->isRunning())
        return;
    m_kampYukleyici->start(kampanyalilarYuklemesi());
}

void YeniKampanyaliListeler::cariDegisti()
{
    // The prices are the account's: a load for the previous account must
    // not deliver; the tab in front loads again now, a hidden one when shown.
    if (!m_yeniYukleyici->yerineBaslat(yenilerYuklemesi()) && m_syeniler->isVisible())
        syenilerShow();
    if (!m_kampYukleyici->yerineBaslat(kampanyalilarYuklemesi()) && m_skampanyali->isVisible())
        skampanyaliShow();
}

SekmeYukleyici::Yukleme YeniKampanyaliListeler::yenilerYuklemesi() const
{
    return
        [bagc = m_oturum.kopya(), carino = m_oturum.bilgi().CARINO()] { return YenileriAl(*bagc, carino); };
}

SekmeYukleyici::Yukleme YeniKampanyaliListeler::kampanyalilarYuklemesi() const
{
    const TSonucBilgisi &b = m_oturum.bilgi();
    return [bagc = m_oturum.kopya(), carino = b.CARINO(), tip = b.MusteriTipi()] {
        return KampanyalilariAl(*bagc, carino, tip);
    };
}

bool YeniKampanyaliListeler::yenilerYukleniyor() const
{
    return m_yeniYukleyici->isRunning();
}

bool YeniKampanyaliListeler::kampanyalilarYukleniyor() const
{
    return m_kampYukleyici->isRunning();
}

CagriSonucu<Table> YeniKampanyaliListeler::YenileriAl(const DSConnection &bagc, int carino)
{
    return Cagir<Table>(bagc, Bildir::Hayir,
                        [carino](TServerMethods1Client &proxy) { return proxy.YenilerVer2(carino); });
}

CagriSonucu<Table> YeniKampanyaliListeler::KampanyalilariAl(const DSConnection &bagc, int carino,
                                                            int musteriTipi)
{
    return Cagir<Table>(bagc, Bildir::Hayir, [carino, musteriTipi](TServerMethods1Client &proxy) {
        return proxy.KampanyaliVer2(carino, musteriTipi);
    });
}

void YeniKampanyaliListeler::cxGridDBTableView5DblClick()
{
    const int stokno = OdaktakiStogaGit(*m_cxGrid6, m_yeniler);
    if (stokno >= 0)
        m_ayrinti->StokAc(StokKaynagi::Yeniler, stokno);
}

void YeniKampanyaliListeler::cxGridDBTableViewkampanyaliDblClick()
{
    const int stokno = OdaktakiStogaGit(*m_cxkampanyali, m_kampstok);
    if (stokno >= 0)
        m_ayrinti->StokAc(StokKaynagi::Kampanyali, stokno);
}

int YeniKampanyaliListeler::ekranGenisligi() const
{
    const QScreen *ekran = m_cxGrid6->screen();
    return ekran ? ekran->geometry().width() : 0;
}

void YeniKampanyaliListeler::cxGrid6Resize()
{
    SutunGenislikAyarla(*m_cxGrid6, ekranGenisligi());
}

void YeniKampanyaliListeler::cxkampanyaliResize()
{
    if (m_cxkampanyali->isEnabled())
        SutunGenislikAyarla(*m_cxkampanyali, ekranGenisligi());
}

void YeniKampanyaliListeler::hesapGorunumuUygula(const HesapGorunumu &gorunum)
{
    HesapKolonlariniUygula(*m_cxGrid6, Izgara::Yeniler, gorunum);
    HesapKolonlariniUygula(*m_cxkampanyali, Izgara::Kampanyali, gorunum);
}

} // namespace kolvar
