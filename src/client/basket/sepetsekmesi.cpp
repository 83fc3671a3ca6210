/*
 * Builds and runs the basket tab: a DataGrid over the `sepet` dataset, a context menu, a
 * select-all strip with an overdue-balance warning, a totals panel and an Excel export button.
 * Each time the tab is shown, the warning is cleared and fetched again on a worker. The basket is
 * then reloaded synchronously, and the tab title and totals are recomputed from the new data.
 * Selection changes are written to the dataset first and then sent line by line to the server.
 * Deletions go to the server and are followed by a reload. Opening a line is handed to the
 * callback given to setSatirAcici.
 */
#include "sepetsekmesi.h"

#include "sepetkolonlari.h"
#include "sepettoplamlari.h"

#include <format/numberformat.h>
#include <platform/async/background.h>
#include <platform/clientdataset.h>
#include <platform/datasethelpers.h>
#include <platform/dialogs/mesajver.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridtableview.h>
#include <server/baglanti.h>
#include <server/beklesinu.h>
#include <server/cagrisonucu.h>
#include <server/hesapgorunumu.h>
#include <transfer/baglantiu.h>

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include <optional>

namespace kolvar {

namespace {

const QString kSatirSilSorusu = QStringLiteral("Satırı silmek istiyor musunuz ");
const QString kSatirSilindi = QStringLiteral("Satır silindi !");
const QString kHepsiniSilSorusu = QStringLiteral("Tüm Sepeti Silmek İstiyor musunuz ");
const QString kSepetSilindi = QStringLiteral("Sepet Silindi !");
// Screens strictly wider than this get weighted column widths; narrower ones get best fit. For
// example, 1920 uses weights, while 1152 itself uses best fit.
constexpr int kGenisEkran = 1152;

// A command of the tab: an error of a remote call ends it and is shown by
// the application's error report.
void eylem(const std::function<void()> &komut)
{
    // Every menu action, selection button, double click and tab showing runs through this. A
    // failing remote call therefore ends only that command.
    reportErrors(komut);
}

QString tutarYazisi(double tutar)
{
    // Formats a total for one of the totals labels, using kAmountFormat.
    return formatNumber(tutar, QString(kAmountFormat));
}

// A right-aligned value label that starts at "0,00". Its minimum width of 120 keeps the totals
// column steady.
QLabel *degerEtiketi(QWidget *parent, const char *name)
{
    auto *l = new QLabel(QStringLiteral("0,00"), parent);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(120);
    return l;
}

void kalinYap(QLabel *l)
{
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
}

} // namespace

// buildTab must run before the view is applied, because HesapGorunumuUygula walks cxGrid2's
// columns. The view for type 0 stays in force until another one is applied. The page's event
// filter is installed last, once the grid exists.
SepetSekmesi::SepetSekmesi(const Oturum &oturum, const Sekme &sekme, QLineEdit *araedit, QObject *parent)
    : QObject(parent), m_oturum(oturum), m_sekme(sekme), m_araedit(araedit), m_sepet(new ClientDataSet(this))
{
    m_sepet->setObjectName(QStringLiteral("sepet"));
    buildTab();
    HesapGorunumuUygula(HesapGorunumuAl(0));
    m_sekme.sayfa->installEventFilter(this);
}

// The tab page's top-level window, used as the parent of the question and information boxes.
QWidget *SepetSekmesi::pencere() const
{
    return m_sekme.sayfa->window();
}

SepetSekmesi::~SepetSekmesi() = default;

// Ends by computing totals, so the labels already reflect the still-empty dataset.
void SepetSekmesi::buildTab()
{
    QWidget *page = m_sekme.sayfa;
    auto *root = new QVBoxLayout(page);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    cxGrid2 = new DataGrid(page);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    cxGrid2->view()->setObjectName(QStringLiteral("cxGridDBTableView1"));
    cxGrid2->setAccessibleName(QStringLiteral("Sepet"));
    cxGrid2->setColumns(SepetKolonlari());
    cxGrid2->setLook(SepetGorunumu());
    cxGrid2->setSummaries(SepetOzetleri());
    cxGrid2->setDataSet(m_sepet);
    // Lets eventFilter refit the column widths whenever the grid is resized.
    cxGrid2->installEventFilter(this);
    root->addWidget(cxGrid2, 1);

    PopupMenu1 = new QMenu(cxGrid2);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Deitir1 = PopupMenu1->addAction(QStringLiteral("Satır Değiştir"));
    Deitir1->setObjectName(QStringLiteral("Deitir1"));
    PopupMenu1->addSeparator();
    SatrSil1 = PopupMenu1->addAction(QStringLiteral("Satır Sil"));
    SatrSil1->setObjectName(QStringLiteral("SatrSil1"));
    PopupMenu1->addSeparator();
    HepsiniSil1 = PopupMenu1->addAction(QStringLiteral("Hepsini Sil"));
    HepsiniSil1->setObjectName(QStringLiteral("HepsiniSil1"));
    cxGrid2->setPopupMenu(PopupMenu1);
    connect(Deitir1, &QAction::triggered, this, [this] { eylem([this] { Deitir1Click(); }); });
    connect(SatrSil1, &QAction::triggered, this, [this] { eylem([this] { SatrSil1Click(); }); });
    connect(HepsiniSil1, &QAction::triggered, this, [this] { eylem([this] { HepsiniSil1Click(); }); });
    // A double click does the same as "Satır Değiştir": it either toggles the select column or
    // opens the line.
    connect(cxGrid2, &DataGrid::doubleClicked, this, [this] { eylem([this] { Deitir1Click(); }); });

    panelsec = new QWidget(page);
    panelsec->setObjectName(QStringLiteral("panelsec"));
    auto *strip = new QHBoxLayout(panelsec);
    strip->setContentsMargins(4, 2, 4, 2);
    Button4 = new QPushButton(QStringLiteral("Hepsini Seç"), panelsec);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button5 = new QPushButton(QStringLiteral("Seçimleri Kaldır"), panelsec);
    Button5->setObjectName(QStringLiteral("Button5"));
    lbluyarbakiye = new QLabel(panelsec);
    lbluyarbakiye->setObjectName(QStringLiteral("lbluyarbakiye"));
    lbluyarbakiye->setWordWrap(true);
    QFont uf = lbluyarbakiye->font();
    uf.setBold(true);
    uf.setPixelSize(16);
    lbluyarbakiye->setFont(uf);
    QPalette up = lbluyarbakiye->palette();
    up.setColor(QPalette::WindowText, Qt::red);
    lbluyarbakiye->setPalette(up);
    lbluyarbakiye->setStyleSheet(QStringLiteral("color: #ff0000; font-weight: bold; font-size: 16px;"));
    strip->addWidget(Button4);
    strip->addWidget(Button5);
    strip->addWidget(lbluyarbakiye, 1);
    root->addWidget(panelsec);
    connect(Button4, &QPushButton::clicked, this, [this] { eylem([this] { Button4Click(); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { eylem([this] { Button5Click(); }); });

    auto *alt = new QWidget(page);
    alt->setObjectName(QStringLiteral("sepetAltPanel"));
    auto *altSatir = new QHBoxLayout(alt);
    altSatir->setContentsMargins(4, 4, 4, 4);
    // Takes the spare width to the left of the totals. Nothing is placed in it here.
    m_siparisPaneli = new QWidget(alt);
    m_siparisPaneli->setObjectName(QStringLiteral("siparisPaneli"));
    altSatir->addWidget(m_siparisPaneli, 1);

    auto *toplam = new QWidget(alt);
    toplam->setObjectName(QStringLiteral("toplamPaneli"));
    auto *izgara = new QGridLayout(toplam);
    izgara->setContentsMargins(8, 0, 8, 0);
    izgara->setVerticalSpacing(2);
    // Places a caption in column 0 and its value in column 1 of row r.
    const auto satir = [&](int r, QLabel *baslik, QLabel *deger) {
        izgara->addWidget(baslik, r, 0);
        izgara->addWidget(deger, r, 1);
    };
    aratoplaml = degerEtiketi(toplam, "aratoplaml");
    indiriml = degerEtiketi(toplam, "indiriml");
    nettutarl = degerEtiketi(toplam, "nettutarl");
    vergil = degerEtiketi(toplam, "vergil");
    geneltoplaml = degerEtiketi(toplam, "geneltoplaml");
    Label6 = new QLabel(QStringLiteral("Vergi:"), toplam);
    Label6->setObjectName(QStringLiteral("Label6"));
    auto *genelBaslik = new QLabel(QStringLiteral("Genel Toplam:"), toplam);
    kalinYap(genelBaslik);
    kalinYap(geneltoplaml);
    satir(0, new QLabel(QStringLiteral("Toplam:"), toplam), aratoplaml);
    satir(1, new QLabel(QStringLiteral("İndirim Toplam:"), toplam), indiriml);
    satir(2, new QLabel(QStringLiteral("Ara Toplam:"), toplam), nettutarl);
    satir(3, Label6, vergil);
    satir(4, genelBaslik, geneltoplaml);
    altSatir->addWidget(toplam);

    Button2 = new QPushButton(QStringLiteral("Excel Kaydet"), alt);
    Button2->setObjectName(QStringLiteral("Button2"));
    altSatir->addWidget(Button2, 0, Qt::AlignBottom);
    // Not wrapped in eylem: Button2Click reports its own errors.
    connect(Button2, &QPushButton::clicked, this, &SepetSekmesi::Button2Click);
    root->addWidget(alt);

    ToplamlariHesapla();
}

bool SepetSekmesi::eventFilter(QObject *watched, QEvent *event)
{
    // The tab being made the current one; the show the window system sends
    // when the minimised window comes back is not a showing of the tab, and
    // must not reload the basket or clear the order choices made on it.
    if (watched == m_sekme.sayfa && event->type() == QEvent::Show && !event->spontaneous())
        eylem([this] { ssepetShow(); });
    else if (watched == cxGrid2 && event->type() == QEvent::Resize && cxGrid2->isEnabled())
        cxGrid2Resize();
    // The event is always passed on; the filter only watches and never consumes.
    return QObject::eventFilter(watched, event);
}

// Without a callback, activating a line outside the select column does nothing.
void SepetSekmesi::setSatirAcici(SatirAcici acici)
{
    m_satirAcici = std::move(acici);
}

// ---- loading -------------------------------------------------------------------------

void SepetSekmesi::ssepetShow()
{
    // The old warning is cleared first. Otherwise a previous account's text would stay visible
    // while the new request is in flight, or stay for good if that request fails.
    lbluyarbakiye->clear();
    CariBakiyeUyariBak();
    SepetYukle();
    Q_EMIT sekmeGosterildi();
}

// The request runs on a worker with its own connection copy and the CARINO current at the call.
// Bildir::Hayir keeps failures silent. A failure that is not a refusal leaves the label as
// ssepetShow cleared it.
void SepetSekmesi::CariBakiyeUyariBak()
{
    // Several may be in flight; only the newest showing's answer is written.
    Async([bagc = m_oturum.kopya(), carino = m_oturum.bilgi().CARINO()] {
        return Cagir<QString>(*bagc, Bildir::Hayir, [carino](TServerMethods1Client &proxy) {
            return proxy.CariVadeGunGecmismiBul(carino);
        });
    })
        ->Izle(m_uyariIzi)
        ->Await(lbluyarbakiye, [this](CagriSonucu<QString> r) {
            if (r.tamam())
                lbluyarbakiye->setText(r.deger);
            else if (r.reddedildi())
                lbluyarbakiye->clear(); // the warning is simply not shown
        });
}

// Runs synchronously on the UI thread with user-visible errors. The dataset, title and totals
// change only on success.
void SepetSekmesi::SepetYukle()
{
    const int carino = m_oturum.bilgi().CARINO();
    CagriSonucu<Table> r =
        Cagir<Table>(m_oturum.bagc(), Bildir::Evet,
                     [carino](TServerMethods1Client &proxy) { return proxy.SepetVer2(carino); });
    // Without a connection the user has seen the message; the basket stays.
    if (!sonucuBildir(r))
        return;
    // The server's table replaces the whole dataset. Decimals are then formatted before the title
    // and totals read it.
    m_sepet->assignData(std::move(r.deger));
    OndalikBicimle(*m_sepet);
    sekmeBasligiYaz();
    ToplamlariHesapla();
}

void SepetSekmesi::sekmeBasligiYaz()
{
    // For example, 3 lines give "3=Sepet", and an inactive dataset gives "0=Sepet".
    const int n = m_sepet->isActive() ? m_sepet->recordCount() : 0;
    m_sekme.baslik(QString::number(n) + QStringLiteral("=Sepet"));
}

void SepetSekmesi::ToplamlariHesapla()
{
    // The dataset's controls are disabled while the totals are computed. The scope guard turns
    // them back on even if the computation throws.
    m_sepet->disableControls();
    const auto acik = qScopeGuard([this] { m_sepet->enableControls(); });
    // Qualified with the namespace so that it calls the free function over the dataset, not this
    // member.
    const SepetToplamlari t = kolvar::ToplamlariHesapla(*m_sepet);
    aratoplaml->setText(tutarYazisi(t.T));
    indiriml->setText(tutarYazisi(t.I));
    vergil->setText(tutarYazisi(t.V));
    // The tax row is hidden when the tax total is exactly zero.
    vergil->setVisible(t.V != 0);
    Label6->setVisible(t.V != 0);
    nettutarl->setText(tutarYazisi(t.N));
    geneltoplaml->setText(tutarYazisi(t.G));
}

QString SepetSekmesi::uyariMetni() const
{
    return lbluyarbakiye->text();
}

QString SepetSekmesi::genelToplamMetni() const
{
    return geneltoplaml->text();
}

// ---- selection -------------------------------------------------------------------------

bool SepetSekmesi::SecimKaydet(int sirano, int secim)
{
    // A refused call is not reported: the next reload shows what the server kept.
    return Cagir<void>(m_oturum.bagc(), Bildir::Evet,
                       [&](TServerMethods1Client &proxy) { proxy.SepetSecimGuncelle(sirano, secim); })
        .tamam();
}

// Does nothing when the dataset is inactive. Each line is written locally and then sent, and a
// failed send does not stop the loop. The cursor is left past the last line.
void SepetSekmesi::hepsiniIsaretle(int secim)
{
    if (!m_sepet->isActive())
        return;
    {
        cxGrid2->beginUpdate();
        // Grid updates stay suspended for the whole loop and resume even if a call throws.
        const auto bitti = qScopeGuard([this] { cxGrid2->endUpdate(); });
        // One call per line, changed or not: the server's value is what counts.
        for (m_sepet->first(); !m_sepet->eof(); m_sepet->next()) {
            m_sepet->edit();
            m_sepet->setFieldValue(u"SEC", secim);
            m_sepet->post();
            SecimKaydet(m_sepet->fieldValue(u"SIRANO").toInt(), secim);
        }
    }
    ToplamlariHesapla();
    // The search edit's text is selected so that the next keystroke replaces it.
    if (m_araedit && m_araedit->isEnabled()) {
        m_araedit->selectAll();
        m_araedit->setFocus();
    }
}

void SepetSekmesi::Button4Click()
{
    hepsiniIsaretle(1);
}

void SepetSekmesi::Button5Click()
{
    hepsiniIsaretle(0);
}

void SepetSekmesi::Deitir1Click()
{
    // A negative record means no line has focus.
    const int satir = cxGrid2->focusedRecord();
    if (satir < 0 || !m_sepet->isActive())
        return;
    // Decided once: opening the line reloads the basket, which moves the
    // grid's focus to the first column.
    const int kolon = cxGrid2->focusedColumn();
    // The select column is recognised by its header text, not by its position.
    const bool secKolonu = kolon >= 0 && cxGrid2->columns().at(kolon).headerText() == kSecBasligi;
    // Moves the dataset cursor to the focused grid record before any field is read.
    m_sepet->setRecNo(satir);
    const int sirano = m_sepet->fieldValue(u"SIRANO").toInt();
    if (!secKolonu) {
        if (m_satirAcici)
            m_satirAcici(sirano);
        return;
    }
    // Any non-zero value becomes 0, and 0 becomes 1.
    const int yeni = m_sepet->fieldValue(u"SEC").toInt() == 0 ? 1 : 0;
    m_sepet->edit();
    m_sepet->setFieldValue(u"SEC", yeni);
    m_sepet->post();
    SecimKaydet(sirano, yeni);
    ToplamlariHesapla();
}

// ---- deleting ------------------------------------------------------------------------------

void SepetSekmesi::SatrSil1Click()
{
    const int satir = cxGrid2->focusedRecord();
    if (satir < 0 || !m_sepet->isActive())
        return;
    m_sepet->setRecNo(satir);
    const int sirano = m_sepet->fieldValue(u"SIRANO").toInt();
    // The server receives a short description of the line: barcode, a dash, then the stock name.
    const QString aciklama = m_sepet->fieldValue(u"BARKOD").toString() + QLatin1Char('-') +
                             m_sepet->fieldValue(u"STOKADI").toString();
    // No is the default button, so pressing Enter does not delete.
    if (MesajVer(kSatirSilSorusu, mkQuestion, {mbYes, mbNo}, mbNo, pencere()) != mrYes)
        return;
    // On failure the basket is not reloaded and no confirmation is shown.
    if (!sonucuBildir(
            BaglantiylaCagir<void>(m_oturum.bagc(), Bildir::Evet, [&](TServerMethods1Client &proxy) {
                proxy.SepetSatirSil(m_oturum.bilgiKopyasi(), sirano, aciklama);
            })))
        return;
    // Reloaded before the confirmation, so the message appears over the updated basket.
    SepetYukle();
    MesajVer(kSatirSilindi, mkInformation, {mbOK}, mbOK, pencere());
}

void SepetSekmesi::HepsiniSil1Click()
{
    // An empty or inactive basket returns without asking anything.
    if (!KayitVarmi(*m_sepet))
        return;
    if (MesajVer(kHepsiniSilSorusu, mkQuestion, {mbYes, mbNo}, mbNo, pencere()) != mrYes)
        return;
    if (!sonucuBildir(
            BaglantiylaCagir<void>(m_oturum.bagc(), Bildir::Evet, [&](TServerMethods1Client &proxy) {
                proxy.SepetHepsiniSil(m_oturum.bilgiKopyasi());
            })))
        return;
    // Unlike a single-line delete, the confirmation here comes before the reload.
    MesajVer(kSepetSilindi, mkInformation, {mbOK}, mbOK, pencere());
    SepetYukle();
}

// ---- export and widths -----------------------------------------------------------------------

void SepetSekmesi::Button2Click()
{
    QString hata;
    // A false result with an empty error text means the dialog was cancelled.
    if (!cxGrid2->exportToExcel(&hata) && !hata.isEmpty())
        reportError(hata); // a cancelled dialog is no failure
}

void SepetSekmesi::cxGrid2Resize()
{
    // Without a screen the width counts as 0, which leads to best fit.
    const QScreen *ekran = cxGrid2->screen();
    SutunGenislikAyarla(ekran ? ekran->geometry().width() : 0);
}

void SepetSekmesi::SutunGenislikAyarla(int ekranGenisligi)
{
    if (ekranGenisligi > kGenisEkran)
        cxGrid2->applyWeights();
    else
        cxGrid2->bestFit();
}

// A field the view says nothing about keeps the state SepetKolonlari gave it. Otherwise visibility
// and offering are set together, so a column the view hides cannot be brought back by the user.
void SepetSekmesi::HesapGorunumuUygula(const HesapGorunumu &gorunum)
{
    const QList<GridColumn> &kolonlar = cxGrid2->columns();
    for (int c = 0; c < kolonlar.size(); ++c) {
        const std::optional<bool> gorunur = gorunum.kolonGorunur(Izgara::Sepet, kolonlar.at(c).field);
        if (!gorunur)
            continue;
        cxGrid2->setColumnVisible(c, *gorunur);
        cxGrid2->setColumnOffered(c, *gorunur);
    }
    // Widths are refitted only for an enabled grid, the same condition the resize filter uses.
    if (cxGrid2->isEnabled())
        cxGrid2Resize();
}

} // namespace kolvar
