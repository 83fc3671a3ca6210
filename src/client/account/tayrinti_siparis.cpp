/*
 * Implements the modal order-detail dialog: a grid bound to sepet shows the lines, and a
 * SiparisDipPaneli below it holds the totals, the order texts and the two buttons. The opener
 * fills sepet and asagi, then calls SepetHesapla. SepetHesapla writes the totals into the panel
 * and then calls SiparisBilgileriYaz, which writes the order texts and places the window. The grid
 * reapplies its column weights on every resize.
 */
#include "tayrinti_siparis.h"

#include "siparisayrintidip.h"
#include "siparisayrintikolonlari.h"
#include "siparisayrintiortak.h"

#include <platform/async/background.h>
#include <platform/clientdataset.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridtableview.h>
#include <transfer/baglantiu.h>

#include <QEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kolvar {

void SiparisPenceresiYerlestir(QWidget &pencere)
{
    const QScreen *ekran = pencere.screen();
    if (!ekran)
        return;
    const QRect e = ekran->geometry();
    // The top offset (height − yukseklik) / 2 is always 75. For example, a 1080 px screen gives a
    // 930 px window that starts 75 px down.
    const int yukseklik = e.height() - 150;
    pencere.setGeometry(e.x() + 50, e.y() + (e.height() - yukseklik) / 2, e.width() - 100, yukseklik);
}

Tayrinti_siparis::Tayrinti_siparis(QWidget *owner)
    : QDialog(owner), sepet(new ClientDataSet(this)), asagi(std::make_unique<TSiparisDipAyrinti>())
{
    setObjectName(QStringLiteral("ayrinti_siparis"));
    setWindowTitle(QStringLiteral("Sipariş Ayrıntısı"));
    sepet->setObjectName(QStringLiteral("sepet"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);

    cxGrid2 = new DataGrid(this);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    cxGrid2->view()->setObjectName(QStringLiteral("cxGridDBTableView1"));
    cxGrid2->setAccessibleName(QStringLiteral("Sipariş Satırları"));
    cxGrid2->setColumns(SiparisSatirKolonlari(SatirIzgarasi::Ayrinti));
    cxGrid2->setLook(SiparisSatirGorunumu());
    cxGrid2->setSummaries(SiparisSatirOzetleri());
    cxGrid2->setDataSet(sepet);
    cxGrid2->installEventFilter(this);
    root->addWidget(cxGrid2, 1);

    dip = new SiparisDipPaneli(this);
    root->addWidget(dip);
    connect(dip->Button1, &QPushButton::clicked, this, &Tayrinti_siparis::Button1Click);
    connect(dip->Button2, &QPushButton::clicked, this, &Tayrinti_siparis::Button2Click);
}

Tayrinti_siparis::~Tayrinti_siparis() = default;

bool Tayrinti_siparis::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cxGrid2 && event->type() == QEvent::Resize)
        cxGrid2Resize();
    return QDialog::eventFilter(watched, event);
}

void Tayrinti_siparis::SepetHesapla()
{
    sepet->disableControls();
    // SiparisToplamlariHesapla gives zeros for a closed dataset, so an unfilled sepet shows zero
    // amounts rather than failing.
    const SiparisToplamlari t = SiparisToplamlariHesapla(*sepet);
    dip->toplamlariYaz(t);
    sepet->enableControls();
    SiparisBilgileriYaz();
}

void Tayrinti_siparis::SiparisBilgileriYaz()
{
    // The window is placed after the panel's texts are written, so it takes its final geometry
    // once the panel is filled.
    dip->dipYaz(*asagi, true);
    SiparisPenceresiYerlestir(*this);
}

void Tayrinti_siparis::cxGrid2Resize()
{
    // Without a weight on any visible column the widths stay as they are.
    cxGrid2->applyWeights();
}

void Tayrinti_siparis::Button1Click()
{
    close();
}

void Tayrinti_siparis::Button2Click()
{
    QString hata;
    if (!cxGrid2->exportToExcel(&hata) && !hata.isEmpty())
        reportError(hata); // a cancelled dialog is no failure
}

} // namespace kolvar
