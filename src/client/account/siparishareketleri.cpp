/*
 * Builds and runs the modal order-lines dialog for one account and stock. TumSiparislerAc creates
 * the dialog on a clone of the session's connection, changes columns by account type, loads
 * through Getir, and only after that sizes and shows it. Getir fetches a table with DuzCagir,
 * which opens and closes the dialog's own connection, and assigns it to bakiyesepet, the dataset
 * the grid is bound to. Each resize of the grid reapplies the column weights through the event
 * filter.
 */
#include "siparishareketleri.h"

#include "siparisayrintikolonlari.h"
#include "siparisayrintiortak.h"

#include <platform/clientdataset.h>
#include <platform/datasethelpers.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridtableview.h>
#include <transfer/baglantiu.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kolvar {

Ttumsiparisler::Ttumsiparisler(QWidget *owner, std::unique_ptr<DSConnection> bagim_,
                               const TSonucBilgisi &bilgi_, int stokno_)
    : QDialog(owner), bagim(std::move(bagim_)), bilgi(std::make_unique<TSonucBilgisi>()), stokno(stokno_),
      bakiyesepet(new ClientDataSet(this))
{
    // Kopyala fills the dialog's owned record from bilgi_; Getir later reads CARINO from this
    // owned record, not from the caller's.
    bilgi->Kopyala(bilgi_);
    setObjectName(QStringLiteral("tumsiparisler"));
    setWindowTitle(QStringLiteral("Sipariş Hareketleri"));
    bakiyesepet->setObjectName(QStringLiteral("bakiyesepet"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 4);
    cxGrid1 = new DataGrid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->view()->setObjectName(QStringLiteral("cxGridDBTableView1"));
    cxGrid1->setAccessibleName(QStringLiteral("Sipariş Hareketleri"));
    cxGrid1->setColumns(SiparisSatirKolonlari(SatirIzgarasi::Hareket));
    cxGrid1->setLook(SiparisSatirGorunumu());
    cxGrid1->setSummaries(SiparisSatirOzetleri());
    cxGrid1->setDataSet(bakiyesepet);
    // The dialog watches the grid's resize events; eventFilter reacts to them.
    cxGrid1->installEventFilter(this);
    root->addWidget(cxGrid1, 1);

    auto *dugmeler = new QHBoxLayout;
    dugmeler->setContentsMargins(4, 0, 4, 0);
    Button2 = new QPushButton(QStringLiteral("Excel Kaydet"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button1 = new QPushButton(QStringLiteral("Kapat"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    dugmeler->addStretch(1);
    dugmeler->addWidget(Button2);
    dugmeler->addWidget(Button1);
    root->addLayout(dugmeler);
    connect(Button1, &QPushButton::clicked, this, &Ttumsiparisler::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Ttumsiparisler::Button2Click);
}

Ttumsiparisler::~Ttumsiparisler() = default;

bool Ttumsiparisler::eventFilter(QObject *watched, QEvent *event)
{
    // The grid fits its columns to its width.
    if (watched == cxGrid1 && event->type() == QEvent::Resize)
        cxGrid1->applyWeights();
    return QDialog::eventFilter(watched, event);
}

void Ttumsiparisler::kolonGoster(const QString &field, bool goster)
{
    // A field that is not in this grid's column set gives -1 and is ignored. A shown column is
    // also offered in the column chooser, and a hidden one is withdrawn from it.
    const int c = cxGrid1->columnOfField(field);
    if (c < 0)
        return;
    cxGrid1->setColumnVisible(c, goster);
    cxGrid1->setColumnOffered(c, goster);
}

bool Ttumsiparisler::Getir()
{
    const int carino = bilgi->CARINO();
    const int stok = stokno;
    CagriSonucu<Table> r = DuzCagir<Table>(*bagim, [carino, stok](TServerMethods1Client &proxy) {
        return proxy.TumSiparislerVer(carino, stok);
    });
    // DuzCagir has already told the user about the failure, so false only tells the opener not to
    // show the window.
    if (!r.tamam())
        return false;
    // The data is assigned and its decimal formats are set between disableControls and
    // enableControls, so bound controls first see the finished dataset.
    bakiyesepet->disableControls();
    bakiyesepet->assignData(std::move(r.deger));
    OndalikBicimle(*bakiyesepet);
    bakiyesepet->enableControls();
    return true;
}

void Ttumsiparisler::Goster()
{
    const QScreen *ekran = screen();
    if (!ekran)
        return;
    const QRect e = ekran->geometry();
    // Fills the screen less 50 px on the left and top, 50 px on the right and 100 px below. For
    // example, a 1920x1080 screen gives an 1820x930 window at (50,50). Unlike
    // SiparisPenceresiYerlestir, the window is not centred vertically.
    setGeometry(e.x() + 50, e.y() + 50, e.width() - 100, e.height() - 150);
}

void Ttumsiparisler::Button1Click()
{
    close();
}

void Ttumsiparisler::Button2Click()
{
    QString hata;
    // A false result with an empty message is a cancelled save dialog, which is not reported.
    if (!cxGrid1->exportToExcel(&hata) && !hata.isEmpty())
        reportError(hata);
}

void TumSiparislerAc(QWidget *owner, const Oturum &oturum, int stokno)
{
    Ttumsiparisler w(owner, oturum.bagc().clone(), oturum.bilgi(), stokno);
    const int tip = oturum.bilgi().MusteriTipi();
    // Types 1 and 2 gain the ELDEKI column and type 3 loses DURUM; every other type keeps the
    // Hareket defaults.
    if (tip == 1 || tip == 2)
        w.kolonGoster(QStringLiteral("ELDEKI"), true);
    else if (tip == 3)
        w.kolonGoster(QStringLiteral("DURUM"), false);
    // Loading comes before showing, so a failed load opens no window.
    if (!w.Getir())
        return;
    w.Goster();
    w.exec();
}

} // namespace kolvar
