/*
 * Builds and runs the "Raporlar" dialog: a date strip with a "Göster" button above two tabs, each
 * holding a grid bound to its own data set. Button1Click picks the report of the current tab. Both
 * reports go through the raporAl template, which sends the two picked days and a fresh copy of the
 * result info to a server method. raporAl then loads the returned table into that tab's data set.
 * The dialog owns its connection and its copy of the result info for its whole life; RaporlarAc
 * makes both from the session and shows the dialog maximized and modal.
 */
#include "raporlar.h"

#include "siparisayrintiortak.h"

#include <format/oledate.h>
#include <platform/clientdataset.h>
#include <platform/datasethelpers.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridtableview.h>
#include <transfer/baglantiu.h>

#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kolvar {

namespace {

// offered follows visible, so a column hidden here is also not offered to the user.
GridColumn kolon(const char *field, bool visible)
{
    GridColumn c;
    c.field = QLatin1String(field);
    c.visible = visible;
    c.offered = visible;
    return c;
}

// A flat, light grid look.
GridLook raporGorunumu()
{
    GridLook g;
    g.evenRow = QColor(255, 255, 255);
    g.oddRow = QColor(247, 249, 252);
    g.header = QColor(233, 237, 242);
    g.footer = QColor(239, 242, 246);
    g.groupRow = QColor(222, 230, 242);
    g.selection = QColor(198, 219, 245);
    g.showFooter = true;
    g.filterButtons = false;
    return g;
}

// Gives the page a margin-free layout holding the new grid; the layout becomes the page's own, so
// each page is passed once.
DataGrid *izgara(QWidget *sayfa, const char *ad, const char *gorunum, const QString &erisim)
{
    auto *yerlesim = new QVBoxLayout(sayfa);
    yerlesim->setContentsMargins(0, 0, 0, 0);
    auto *g = new DataGrid(sayfa);
    g->setObjectName(QLatin1String(ad));
    g->view()->setObjectName(QLatin1String(gorunum));
    g->setAccessibleName(erisim);
    yerlesim->addWidget(g);
    return g;
}

QDateEdit *tarihKutusu(QWidget *parent, const char *ad, const QString &erisim)
{
    auto *t = new QDateEdit(parent);
    t->setObjectName(QLatin1String(ad));
    t->setAccessibleName(erisim);
    t->setCalendarPopup(true);
    t->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The pickers start at the present moment.
    t->setDateTime(QDateTime::currentDateTime());
    return t;
}

} // namespace

Traporform::Traporform(QWidget *owner, std::unique_ptr<DSConnection> bag_, const TSonucBilgisi &sbilgi_)
    : QDialog(owner), bag(std::move(bag_)), sbilgi(std::make_unique<TSonucBilgisi>()),
      siparis(new ClientDataSet(this)), stok(new ClientDataSet(this))
{
    // The caller's result info is copied into the dialog's own, so the original may go away after
    // construction.
    sbilgi->Kopyala(sbilgi_);
    setObjectName(QStringLiteral("raporform"));
    setWindowTitle(QStringLiteral("Raporlar"));
    siparis->setObjectName(QStringLiteral("siparis"));
    stok->setObjectName(QStringLiteral("stok"));
    auto *root = new QVBoxLayout(this);

    auto *serit = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Tarihler"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    tarih1 = tarihKutusu(this, "tarih1", QStringLiteral("İlk gün"));
    tarih2 = tarihKutusu(this, "tarih2", QStringLiteral("Son gün"));
    Button1 = new QPushButton(QStringLiteral("Göster"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    serit->addWidget(Label1);
    serit->addWidget(tarih1);
    serit->addWidget(tarih2);
    serit->addWidget(Button1);
    serit->addStretch(1);
    root->addLayout(serit);
    // An error of the report goes to the error report instead of leaving the slot.
    connect(Button1, &QPushButton::clicked, this, [this] { reportErrors([this] { Button1Click(); }); });

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tabsiparis = new QWidget(PageControl1);
    tabsiparis->setObjectName(QStringLiteral("tabsiparis"));
    tabstok = new QWidget(PageControl1);
    tabstok->setObjectName(QStringLiteral("tabstok"));
    PageControl1->addTab(tabsiparis, QStringLiteral("Alınan Siparişler"));
    PageControl1->addTab(tabstok, QStringLiteral("Satılan Stoklar"));
    PageControl1->setCurrentWidget(tabsiparis);
    root->addWidget(PageControl1, 1);

    cxGrid1 = izgara(tabsiparis, "cxGrid1", "cxGrid1DBTableView1", QStringLiteral("Alınan Siparişler"));
    // SATICIADI comes first and hidden; it is the grouping field set below, so orders show grouped
    // by it rather than as a column.
    QList<GridColumn> k{kolon("SATICIADI", false)};
    for (const char *alan : {"TARIH", "VERGI", "NETTUTAR", "TUTAR", "KARGO", "TESLIM", "VEREN", "CARIKOD",
                             "CARIADI", "DURUM", "KARGOADI"})
        k << kolon(alan, true);
    for (const char *alan : {"IDNO", "CARINO", "KUR", "KURTL", "VERENIDNO"})
        k << kolon(alan, false);
    cxGrid1->setColumns(k);
    GridLook siparisGorunumu = raporGorunumu();
    // Only the orders grid shows the row indicator.
    siparisGorunumu.indicator = true;
    cxGrid1->setLook(siparisGorunumu);
    // The footer sums TUTAR and counts the rows under TARIH.
    cxGrid1->setSummaries(
        {{QStringLiteral("TUTAR"), SummaryKind::Sum}, {QStringLiteral("TARIH"), SummaryKind::Count}});
    cxGrid1->setDataSet(siparis);
    cxGrid1->setGrouping(QStringLiteral("SATICIADI"));

    cxGrid2 = izgara(tabstok, "cxGrid2", "cxGridDBTableView1", QStringLiteral("Satılan Stoklar"));
    QList<GridColumn> s;
    // No column of the stocks grid is hidden, and it has no grouping.
    for (const char *alan : {"BARKOD", "KOD", "ADI", "DEPARTMAN", "MIKTAR", "NETTUTAR", "TLVERGI", "TUTAR"})
        s << kolon(alan, true);
    cxGrid2->setColumns(s);
    cxGrid2->setLook(raporGorunumu());
    cxGrid2->setSummaries({{QStringLiteral("MIKTAR"), SummaryKind::Sum},
                           {QStringLiteral("NETTUTAR"), SummaryKind::Sum},
                           {QStringLiteral("TLVERGI"), SummaryKind::Sum},
                           {QStringLiteral("TUTAR"), SummaryKind::Sum}});
    cxGrid2->setDataSet(stok);
}

Traporform::~Traporform() = default;

void Traporform::Button1Click()
{
    if (PageControl1->currentWidget() == tabsiparis)
        AlinanSiparislerRaporu();
    else if (PageControl1->currentWidget() == tabstok)
        SatilanStoklarRaporu();
}

template <typename Cagri> bool Traporform::raporAl(ClientDataSet &ds, DataGrid &grid, Cagri cagri)
{
    // The busy cursor spans the server call and the load into the data set.
    const MesgulImlec imlec;
    // The days as picked, whatever time of day the pickers hold; sent as
    // they are, even when the first is after the last.
    const double gun1 = toOleDate(tarih1->date());
    const double gun2 = toOleDate(tarih2->date());
    // Each run of the lambda makes its own copy of sbilgi, since the server method takes ownership
    // of what it is given.
    CagriSonucu<Table> r = BaglantiylaCagir<Table>(*bag, Bildir::Hayir, [&](TServerMethods1Client &proxy) {
        auto kopya = std::make_unique<TSonucBilgisi>();
        kopya->Kopyala(*sbilgi);
        return cagri(proxy, std::move(kopya), gun1, gun2);
    });
    // When reddedildi holds its message is shown; any result that is not tamam returns false with
    // the data set and grid unchanged.
    if (r.reddedildi())
        reportError(r.mesaj);
    if (!r.tamam())
        return false;
    ds.disableControls();
    ds.assignData(std::move(r.deger));
    OndalikBicimle(ds);
    // The cursor goes to the first record before controls return, and every group starts
    // collapsed.
    ds.first();
    ds.enableControls();
    grid.collapseAll();
    return true;
}

bool Traporform::AlinanSiparislerRaporu()
{
    return raporAl(*siparis, *cxGrid1,
                   [](TServerMethods1Client &p, std::unique_ptr<TSonucBilgisi> b, double t1, double t2) {
                       // The orders report: copied result info and the two days as OLE dates.
                       return p.RaporAlinanSiparisler(std::move(b), t1, t2);
                   });
}

bool Traporform::SatilanStoklarRaporu()
{
    return raporAl(*stok, *cxGrid2,
                   [](TServerMethods1Client &p, std::unique_ptr<TSonucBilgisi> b, double t1, double t2) {
                       // The stocks report, with the same arguments as the orders report.
                       return p.RaporEnCokSatilanStoklar(std::move(b), t1, t2);
                   });
}

void RaporlarAc(QWidget *owner, const Oturum &oturum)
{
    // The dialog gets its own clone of the main connection, which it owns and drops when it is
    // destroyed on return.
    Traporform w(owner, oturum.bagc().clone(), oturum.bilgi());
    w.setWindowState(Qt::WindowMaximized);
    w.exec();
}

} // namespace kolvar
