/*
 * The order balances window: a grid over `bakiyesepet`, which BakiyeAlalim loads synchronously, a
 * footer with the totals and the focused line's details, and a menu to delete a balance, change
 * its quantity or change its price. Each menu action reads the focused row into a Satir, asks the
 * user or opens a dialog, and sends the change through gonder with a copy of the session record.
 * It then reloads the grid. The focused line's details are fetched on a background task once the
 * focus has rested for kDipBeklemesi ms, and the answer replaces `asagi` on this window.
 */
#include "bakiyesiparisler.h"

#include "bakiyedegistir.h"
#include "bakiyefiyatdegistir.h"
#include "siparisayrintidip.h"
#include "siparisayrintikolonlari.h"
#include "siparisayrintiortak.h"
#include "tayrinti_siparis.h"

#include <format/numberformat.h>
#include <platform/clientdataset.h>
#include <platform/datasethelpers.h>
#include <platform/dialogs/mesajver.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridtableview.h>
#include <platform/grid/ikonlar.h>
#include <platform/widgets/parakutusu.h>
#include <transfer/baglantiu.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

namespace kolvar {

namespace {

// Screen width in pixels above which the columns use their weights instead of best fit.
constexpr int kGenisEkran = 1152;
// Arrow keys held down move the focus many times a second; the footer
// follows once the focus rests.
constexpr int kDipBeklemesi = 150;

const QString kSilSorusu = QStringLiteral("Sipariş Bakiyesini Silmek İstiyor musunuz ?");
const QString kDegistirSorusu = QStringLiteral("Sipariş Bakiyesini Değiştirmek İstiyor musunuz ?");
const QString kBakiyeDegisti = QStringLiteral("Bakiye Değiştirildi !");
const QString kFiyatDegisti = QStringLiteral("Fiyat Değiştirildi !");
// The server changed nothing (a line no longer open, out of reach, or a
// value it does not take).
const QString kBakiyeSilinmedi = QStringLiteral("Sipariş Bakiyesi Silinemedi !");
const QString kBakiyeDegismedi = QStringLiteral("Bakiye Değiştirilemedi !");
const QString kFiyatDegismedi = QStringLiteral("Fiyat Değiştirilemedi !");

// Menu actions run through reportErrors, so a failure inside a handler is reported instead of
// escaping the slot.
void eylem(const std::function<void()> &komut)
{
    reportErrors(komut);
}

QWidget *durumAciklamasi(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("DurumAciklamasi"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(2);
    DurumAciklamasiEkle(row, panel);
    row->addStretch(1);
    return panel;
}

} // namespace

// A snapshot of the focused row; a missing field reads as 0 or as an empty string.
struct Tbakiyesiparisler::Satir {
    int stokno = 0, sirano = 0, stokharNo = 0;
    double miktar = 0, kalan = 0, teslimEdilen = 0, eldeki = 0, fiyat = 0, indirim = 0, kdv = 0;
    QString barkod, aciklama, finishkod, marka, model;
};

Tbakiyesiparisler::Tbakiyesiparisler(QWidget *owner, DSConnection *bagim_, const TSonucBilgisi &bilgi_,
                                     int musteriTipi_)
    : QDialog(owner), bagim(bagim_), bilgi(std::make_unique<TSonucBilgisi>()),
      asagi(std::make_unique<TSiparisDipAyrinti>()), musteriTipi(musteriTipi_),
      bakiyesepet(new ClientDataSet(this))
{
    // The window keeps its own copy of the record, which every server call below copies again.
    bilgi->Kopyala(bilgi_);
    setObjectName(QStringLiteral("bakiyesiparisler"));
    setWindowTitle(QStringLiteral("Bakiye Siparişler"));
    bakiyesepet->setObjectName(QStringLiteral("bakiyesepet"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    cxGrid2 = new DataGrid(this);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    cxGrid2->view()->setObjectName(QStringLiteral("cxGridDBTableView1"));
    cxGrid2->setAccessibleName(QStringLiteral("Bakiye Siparişler"));
    cxGrid2->setColumns(SiparisSatirKolonlari(SatirIzgarasi::Bakiye));
    cxGrid2->setLook(SiparisSatirGorunumu());
    cxGrid2->setSummaries(SiparisSatirOzetleri());
    cxGrid2->setDataSet(bakiyesepet);
    // Resizes of the grid reach eventFilter, which refits its columns.
    cxGrid2->installEventFilter(this);
    root->addWidget(cxGrid2, 1);

    PopupMenu1 = new QMenu(cxGrid2);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    B1 = PopupMenu1->addAction(QStringLiteral("Bakiyeyi Sil"));
    B1->setObjectName(QStringLiteral("B1"));
    PopupMenu1->addSeparator();
    B2 = PopupMenu1->addAction(QStringLiteral("Bakiye Değiştir"));
    B2->setObjectName(QStringLiteral("B2"));
    PopupMenu1->addSeparator();
    F1 = PopupMenu1->addAction(QStringLiteral("Fiyat Değiştir"));
    F1->setObjectName(QStringLiteral("F1"));
    // Hidden by default; BakiyeKolonlariUyarla shows it for account type 2.
    F1->setVisible(false);
    cxGrid2->setPopupMenu(PopupMenu1);
    connect(B1, &QAction::triggered, this, [this] { eylem([this] { B1Click(); }); });
    connect(B2, &QAction::triggered, this, [this] { eylem([this] { B2Click(); }); });
    connect(F1, &QAction::triggered, this, [this] { eylem([this] { F1Click(); }); });

    dip = new SiparisDipPaneli(this);
    root->addWidget(dip);
    root->addWidget(durumAciklamasi(this));
    connect(dip->Button1, &QPushButton::clicked, this, &Tbakiyesiparisler::Button1Click);
    connect(dip->Button2, &QPushButton::clicked, this, &Tbakiyesiparisler::Button2Click);

    // The single-shot timer restarts on each focus change. With a move every 50 ms, for example,
    // only one load runs, 150 ms after the last move.
    m_dipZamanlayici.setSingleShot(true);
    m_dipZamanlayici.setInterval(kDipBeklemesi);
    connect(&m_dipZamanlayici, &QTimer::timeout, this, &Tbakiyesiparisler::dipYukle);
    connect(cxGrid2, &DataGrid::focusedRecordChanged, this,
            &Tbakiyesiparisler::cxGridDBTableView1FocusedRecordChanged);
}

// A footer load still running only holds its connection copy; its answer
// is dropped with the window.
Tbakiyesiparisler::~Tbakiyesiparisler() = default;

bool Tbakiyesiparisler::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cxGrid2 && event->type() == QEvent::Resize && cxGrid2->isEnabled())
        cxGrid2Resize();
    return QDialog::eventFilter(watched, event);
}

void Tbakiyesiparisler::kolonGoster(const QString &field, bool goster)
{
    const int c = cxGrid2->columnOfField(field);
    if (c < 0)
        return;
    cxGrid2->setColumnVisible(c, goster);
    cxGrid2->setColumnOffered(c, goster);
}

void Tbakiyesiparisler::Goster()
{
    SiparisPenceresiYerlestir(*this);
}

bool Tbakiyesiparisler::BakiyeAlalim()
{
    // The call blocks this thread until the server answers.
    Q_ASSERT(QThread::currentThread() == thread());
    const int carino = bilgi->CARINO();
    CagriSonucu<Table> r = DuzCagir<Table>(
        *bagim, [carino](TServerMethods1Client &proxy) { return proxy.BakiyelerVer2(carino); });
    // On failure the grid keeps its old rows, but the totals and footer are still rewritten and
    // false is returned.
    if (r.tamam()) {
        bakiyesepet->disableControls();
        bakiyesepet->assignData(std::move(r.deger));
        OndalikBicimle(*bakiyesepet);
        bakiyesepet->enableControls();
    }
    BakiyeToplamlariHesapla();
    return r.tamam();
}

void Tbakiyesiparisler::BakiyeToplamlariHesapla()
{
    bakiyesepet->disableControls();
    dip->toplamlariYaz(SiparisToplamlariHesapla(*bakiyesepet));
    bakiyesepet->enableControls();
    DipBilgileriYaz();
}

void Tbakiyesiparisler::DipBilgileriYaz()
{
    dip->dipYaz(*asagi, false);
}

void Tbakiyesiparisler::cxGridDBTableView1FocusedRecordChanged()
{
    // The flag makes dipYukleniyor true from the focus change itself, before the timer fires.
    m_dipBekliyor = true;
    m_dipZamanlayici.start();
}

bool Tbakiyesiparisler::dipYukleniyor() const
{
    return m_dipBekliyor || m_dipIzi.suruyor();
}

void Tbakiyesiparisler::dipYukle()
{
    m_dipBekliyor = false;
    const int satir = cxGrid2->focusedRecord();
    // With no valid row, dipYuklendi is still emitted so anyone waiting on the footer is released;
    // the footer keeps its previous content.
    if (satir < 0 || !bakiyesepet->isActive() || satir >= bakiyesepet->recordCount()) {
        Q_EMIT dipYuklendi();
        return;
    }
    const int idno = bakiyesepet->value(satir, bakiyesepet->fieldIndex(u"IDNO")).toInt();
    using Dip = std::shared_ptr<TSiparisDipAyrinti>;
    // Each request clones the connection, and the background task owns that copy.
    Async([bagc = std::shared_ptr<const DSConnection>(bagim->clone()), idno] {
        return Cagir<Dip>(*bagc, Bildir::Hayir, [idno](TServerMethods1Client &proxy) {
            auto d = std::make_shared<TSiparisDipAyrinti>();
            // A null answer leaves the footer details empty.
            if (const TSiparisDipAyrinti *gelen = proxy.SiparisAytintisiDip(0, idno))
                d->Kopyala(*gelen);
            return d;
        });
    })
        ->Izle(m_dipIzi)
        ->Await(this, [this](CagriSonucu<Dip> r) {
            Q_ASSERT(QThread::currentThread() == thread());
            // A footer that could not be fetched is shown empty rather than
            // reported on every move of the focus.
            asagi = std::make_unique<TSiparisDipAyrinti>();
            if (r.tamam() && r.deger)
                asagi->Kopyala(*r.deger);
            DipBilgileriYaz();
            Q_EMIT dipYuklendi();
        });
}

void Tbakiyesiparisler::cxGrid2Resize()
{
    const QScreen *ekran = cxGrid2->screen();
    // The screen's width, not the grid's, decides the mode; with no screen the width is 0 and best
    // fit is used.
    SutunGenislikAyarla(ekran ? ekran->geometry().width() : 0);
}

void Tbakiyesiparisler::SutunGenislikAyarla(int ekranGenisligi)
{
    // Example: a 1280-wide screen applies weights, a 1024-wide one uses best fit.
    if (ekranGenisligi > kGenisEkran)
        cxGrid2->applyWeights();
    else
        cxGrid2->bestFit();
}

bool Tbakiyesiparisler::odaktakiSatir(Satir &s) const
{
    const int satir = cxGrid2->focusedRecord();
    if (satir < 0 || !bakiyesepet->isActive() || satir >= bakiyesepet->recordCount())
        return false;
    const auto deger = [&](const char16_t *alan) {
        const int c = bakiyesepet->fieldIndex(alan);
        return c < 0 ? QVariant() : bakiyesepet->value(satir, c);
    };
    s.stokno = deger(u"STOK_STOKNO").toInt();
    s.sirano = deger(u"SIRANO").toInt();
    s.stokharNo = deger(u"STOKHAR_NO").toInt();
    s.miktar = deger(u"MIKTAR").toDouble();
    s.kalan = deger(u"KALAN").toDouble();
    s.teslimEdilen = deger(u"TESLIMEDILEN").toDouble();
    s.eldeki = deger(u"ELDEKI").toDouble();
    s.fiyat = deger(u"BIRIMFIYAT").toDouble();
    s.indirim = deger(u"INDIRIMORANI1").toDouble();
    s.kdv = deger(u"KDV").toDouble();
    s.barkod = deger(u"BARKOD").toString();
    s.aciklama = deger(u"ACIKLAMA").toString();
    s.finishkod = deger(u"FINISHKOD").toString();
    s.marka = deger(u"MARKA").toString();
    s.model = deger(u"MODEL").toString();
    return true;
}

int Tbakiyesiparisler::gonder(
    const std::function<int(TServerMethods1Client &, std::unique_ptr<TSonucBilgisi>)> &cagri)
{
    // The call is synchronous. Each call gets a fresh copy of the record, because the copy's
    // ownership passes to the server call.
    const CagriSonucu<int> r = DuzCagir<int>(*bagim, [&](TServerMethods1Client &proxy) {
        auto kopya = std::make_unique<TSonucBilgisi>();
        kopya->Kopyala(*bilgi);
        return cagri(proxy, std::move(kopya));
    });
    // -1 means the call itself failed, and callers then return without reloading. Otherwise it is
    // the server's count, where 0 means nothing changed.
    return r.tamam() ? r.deger : -1;
}

void Tbakiyesiparisler::B1Click()
{
    Satir s;
    if (!odaktakiSatir(s))
        return;
    // For deletion the default answer is No.
    if (MesajVer(kSilSorusu, mkQuestion, {mbYes, mbNo}, mbNo, this) != mrYes)
        return;
    // BakiyeSilGonder
    const int sonuc = gonder([&s](TServerMethods1Client &proxy, std::unique_ptr<TSonucBilgisi> k) {
        return proxy.BakiyeDuzenle(std::move(k), s.stokno, s.sirano, s.stokharNo, s.miktar, s.kalan,
                                   s.barkod);
    });
    if (sonuc < 0)
        return;
    BakiyeAlalim();
    if (sonuc == 0)
        MesajVer(kBakiyeSilinmedi, mkError, {mbOK}, mbOK, this);
}

void Tbakiyesiparisler::B2Click()
{
    Satir s;
    if (!odaktakiSatir(s))
        return;
    // For a change the default answer is Yes.
    if (MesajVer(kDegistirSorusu, mkQuestion, {mbYes, mbNo}, mbYes, this) != mrYes)
        return;
    Tbakiyedegistir d(this);
    d.barkod->setText(s.barkod);
    d.adi->setText(s.aciklama);
    d.finishkod->setText(s.finishkod);
    d.marka->setText(s.marka);
    d.model->setText(s.model);
    d.alinansiparis->setText(formatGeneral(s.miktar));
    d.teslimedilen->setText(formatGeneral(s.teslimEdilen));
    d.eskibakiye->setText(formatGeneral(s.kalan));
    d.elimizde->setText(formatGeneral(s.eldeki));
    // A dealer is not told the stock on hand.
    d.elimizde->setVisible(musteriTipi != 0);
    if (d.exec() != QDialog::Accepted)
        return;
    // The new balance is sent as both quantity arguments.
    const double yeni = d.adet->value();
    // BakiyeDegistirGonder
    const int sonuc = gonder([&s, yeni](TServerMethods1Client &proxy, std::unique_ptr<TSonucBilgisi> k) {
        return proxy.BakiyeDegistir(std::move(k), s.stokno, s.sirano, s.stokharNo, yeni, yeni, s.barkod);
    });
    if (sonuc < 0)
        return;
    BakiyeAlalim();
    if (sonuc == 0)
        MesajVer(kBakiyeDegismedi, mkError, {mbOK}, mbOK, this);
    else
        MesajVer(kBakiyeDegisti, mkInformation, {mbOK}, mbOK, this);
}

void Tbakiyesiparisler::F1Click()
{
    // Acts only when the action is shown for this account type.
    if (!F1->isVisible())
        return;
    Satir s;
    if (!odaktakiSatir(s))
        return;
    // The line's own VAT rate drives the VAT-inclusive price shown in the dialog.
    Tfiyatdegistir d(this, s.kdv);
    d._fiyat->setValue(s.fiyat);
    d._iskonto->setValue(s.indirim);
    if (d.exec() != QDialog::Accepted)
        return;
    const double fiyat = d.fiyat(), ind = d.iskonto();
    // FiyatDegistirGonder
    const int sonuc = gonder([&](TServerMethods1Client &proxy, std::unique_ptr<TSonucBilgisi> k) {
        return proxy.BakiyeFiyatDegistir(std::move(k), 0, s.sirano, s.stokharNo, s.miktar, s.miktar, s.barkod,
                                         fiyat, ind);
    });
    if (sonuc < 0)
        return;
    BakiyeAlalim();
    if (sonuc == 0)
        MesajVer(kFiyatDegismedi, mkError, {mbOK}, mbOK, this);
    else
        MesajVer(kFiyatDegisti, mkInformation, {mbOK}, mbOK, this);
}

void Tbakiyesiparisler::Button1Click()
{
    close();
}

void Tbakiyesiparisler::reject()
{
    // Embedded in a tab the window is not a window, so Escape does not hide the tab's content.
    if (isWindow())
        QDialog::reject();
}

void Tbakiyesiparisler::Button2Click()
{
    QString hata;
    // An export that fails without a message is not reported.
    if (!cxGrid2->exportToExcel(&hata) && !hata.isEmpty())
        reportError(hata);
}

} // namespace kolvar
