/*
 * Builds the customer selection dialog and drives it. The strip's buttons and the search box fetch
 * customer tables from the server through BaglantiylaCagir, listeyeAl loads each table into the
 * CARILER dataset the grid shows, and each focus change refills the card from the focused row. Seç
 * copies CARINO, CARIKOD and CARIADI into the caller's session record and accepts. The popup items
 * ask for dates, fetch a report as bytes, save it as a PDF and open it. Three static hooks
 * (balances, opening files, asking dates) replace the built-in behaviour when set.
 */
#include "seccariu.h"

#include "tarihsecu.h"

#include <format/numberformat.h>
#include <format/oledate.h>
#include <platform/clientdataset.h>
#include <platform/connection/dsconnection.h>
#include <platform/datasethelpers.h>
#include <platform/grid/datagrid.h>
#include <platform/machine/machineidentity.h>
#include <platform/surec.h>
#include <platform/widgets/buyukharf.h>
#include <server/cagrisonucu.h>
#include <server/proxim.h>
#include <transfer/baglantiu.h>
#include <transfer/mobilstokunit.h>

#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kolvar {

namespace {

// Function-local statics hold the hooks, so they exist before any setter runs and are shared by
// every dialog; an empty function means the built-in behaviour is used.
Tseccari::BakiyeleriGoster &bakiyeleriGoster()
{
    static Tseccari::BakiyeleriGoster f;
    return f;
}

Tseccari::DosyaAcici &dosyaAcici()
{
    static Tseccari::DosyaAcici f;
    return f;
}

Tseccari::TarihSorucu &tarihSorucu()
{
    static Tseccari::TarihSorucu f;
    return f;
}

// A round picture in the button's colour, for the strip's picture buttons.
QIcon tusResmi(const QColor &renk, const QString &harf)
{
    // A 28-pixel square with a 24-pixel circle inset by 2 on each side; the letter is centred in
    // the same rectangle, so it sits inside the circle.
    QPixmap pm(28, 28);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(renk);
    p.drawEllipse(QRectF(2, 2, 24, 24));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 2, 24, 24), Qt::AlignCenter, harf);
    return QIcon(pm);
}

// Each server call is given its own copy of the session record in a unique_ptr, so *bilgim itself
// is never passed to the proxy.
std::unique_ptr<TSonucBilgisi> kopyasi(const TSonucBilgisi &b)
{
    auto k = std::make_unique<TSonucBilgisi>();
    k->Kopyala(b);
    return k;
}

// Grid columns that are shown, in this order; the fields in kSunulanlar follow them as hidden
// columns.
const char *const kGorunenler[] = {"CARIKOD", "CARIADI",    "SATICISI",         "TLBAKIYE",
                                   "DURUM",   "SEPET",      "ALINDI",           "ONAYLANDI",
                                   "GORULDU", "HAZIRLANDI", "PARCALIHAZIRLANDI"};
const char *const kSunulanlar[] = {
    "CARINO",  "OZELKOD",        "KOD1",          "KOD2",         "KOD3",    "KOD4",    "KOD5",
    "TEL1",    "TEL2",           "ILCE",          "IL",           "GSM",     "YETKILI", "INDIRIM",
    "VADE",    "VADEKONTROLGUN", "VADEKONTROLAY", "VERGIDAIRESI", "VERGINO", "ADRES1",  "ADRES2",
    "ANAGRUP", "ALTGRUP",        "FAX1",          "FAX2",         "EMAIL"};

} // namespace

// B1's visibility is decided in the constructor, so this hook must be set before the dialog is
// built to offer the menu item.
void Tseccari::setBakiyeleriGoster(BakiyeleriGoster f)
{
    bakiyeleriGoster() = std::move(f);
}

void Tseccari::setDosyaAcici(DosyaAcici f)
{
    dosyaAcici() = std::move(f);
}

void Tseccari::setTarihSorucu(TarihSorucu f)
{
    tarihSorucu() = std::move(f);
}

// Builds the strip, the grid with its popup menu beside the card in a splitter, and the Seç/Vazgeç
// row. It makes no server call, so lists and counters stay empty until the opener or the user asks
// for them.
Tseccari::Tseccari(QWidget *owner, DSConnection *bag_, TSonucBilgisi *bilgim_)
    : QDialog(owner), bag(bag_), bilgim(bilgim_)
{
    setObjectName(QStringLiteral("seccari"));
    setWindowTitle(QStringLiteral("Cari Seçimi"));
    auto *root = new QVBoxLayout(this);

    auto *serit = new QHBoxLayout;
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(tusResmi(QColor(0xb2, 0x22, 0x22), QStringLiteral("K")).pixmap(28, 28));
    serit->addWidget(Image1);
    // Each strip button gets the first line of its tooltip as its accessible name: "Yeni Alınan
    // \r\nSiparişleri Listeler" gives "Yeni Alınan".
    const auto tus = [&](const char *ad, const QString &ipucu, const QColor &renk, const QString &harf) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(ad));
        b->setToolTip(ipucu);
        b->setAccessibleName(ipucu.section(QLatin1Char('\r'), 0, 0).trimmed());
        b->setIcon(tusResmi(renk, harf));
        b->setIconSize(QSize(28, 28));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setMinimumWidth(64);
        serit->addWidget(b);
        return b;
    };
    sBitBtn2 = tus("sBitBtn2", QStringLiteral("Tüm Carileri Listeler"), QColor(0x33, 0x66, 0x99),
                   QStringLiteral("T"));
    sepettus = tus("sepettus", QStringLiteral("Sipariş sepetinde \r\nstok olan carileri listeler."),
                   QColor(0x2e, 0x8b, 0x57), QStringLiteral("S"));
    alinditus = tus("alinditus", QStringLiteral("Yeni Alınan \r\nSiparişleri Listeler"),
                    QColor(0xd2, 0x69, 0x1e), QStringLiteral("A"));
    onaylanditus = tus("onaylanditus", QStringLiteral("Onaylanan Siparişler"), QColor(0x1e, 0x90, 0xff),
                       QStringLiteral("O"));
    goruldutus = tus("goruldutus", QStringLiteral("Görülen Siparişler"), QColor(0x8a, 0x2b, 0xe2),
                     QStringLiteral("G"));
    parcalihazirlandi = tus("parcalihazirlandi", QStringLiteral("Eksik Hazırlanan siparişler"),
                            QColor(0xda, 0xa5, 0x20), QStringLiteral("E"));
    hazirlanditus = tus("hazirlanditus", QStringLiteral("Hazırlanan Siparişler"), QColor(0x00, 0x80, 0x80),
                        QStringLiteral("H"));
    sevktus = tus("sevktus", QStringLiteral("Sevk Edilen Siparişler"), QColor(0x55, 0x55, 0x55),
                  QStringLiteral("V"));
    NEdit1 = new QLineEdit(this);
    NEdit1->setObjectName(QStringLiteral("NEdit1"));
    NEdit1->setAccessibleName(QStringLiteral("Cari Ara"));
    NEdit1->setPlaceholderText(QStringLiteral("Cari Ara"));
    BuyukHarfYap(NEdit1);
    // eventFilter turns Return/Enter in the search box into a search.
    NEdit1->installEventFilter(this);
    serit->addWidget(NEdit1, 1);
    root->addLayout(serit);

    // The search box is emptied first, so CarileriAra sends an empty text.
    connect(sBitBtn2, &QToolButton::clicked, this, [this] {
        NEdit1->clear();
        CarileriAra();
        aramaKutusunaDon();
    });
    connect(sepettus, &QToolButton::clicked, this, [this] {
        CarileriListele(1);
        aramaKutusunaDon();
    });
    // Button → CariSepetVer state, 2 to 7. Unlike sBitBtn2 and sepettus, these buttons do not
    // return focus to the search box.
    const std::pair<QToolButton *, int> durumlar[] = {{alinditus, 2},     {onaylanditus, 3},
                                                      {goruldutus, 4},    {parcalihazirlandi, 5},
                                                      {hazirlanditus, 6}, {sevktus, 7}};
    // n = n copies the structured binding, because a lambda cannot capture one directly before
    // C++20.
    for (const auto &[b, n] : durumlar)
        connect(b, &QToolButton::clicked, this, [this, n = n] { CarileriListele(n); });

    auto *bolucu = new QSplitter(Qt::Horizontal, this);
    bolucu->setObjectName(QStringLiteral("Splitter1"));
    CARILER = new ClientDataSet(this);
    CARILER->setObjectName(QStringLiteral("CARILER"));
    cxGrid1 = new DataGrid(bolucu);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setAccessibleName(QStringLiteral("Cariler"));
    QList<GridColumn> kolonlar;
    // No captions: the headers are the field names.
    const auto kolon = [&](const char *f, bool gorunur) {
        GridColumn c;
        c.field = QLatin1String(f);
        c.visible = gorunur;
        kolonlar.append(c);
    };
    for (const char *f : kGorunenler)
        kolon(f, true);
    for (const char *f : kSunulanlar)
        kolon(f, false);
    cxGrid1->setColumns(kolonlar);
    GridLook look = cxGrid1->look();
    // The footer carries the row count from the CARIKOD summary.
    look.showFooter = true;
    cxGrid1->setLook(look);
    cxGrid1->setSummaries({{QStringLiteral("CARIKOD"), SummaryKind::Count}});
    cxGrid1->setDataSet(CARILER);
    connect(cxGrid1, &DataGrid::focusedRecordChanged, this,
            [this] { cxGrid1DBTableView1FocusedRecordChanged(); });
    // A double click picks the focused row, as Seç does.
    connect(cxGrid1, &DataGrid::doubleClicked, this, [this] { CariyiSec(); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto oge = [&](const char *ad, const QString &metin) {
        QAction *a = PopupMenu1->addAction(metin);
        a->setObjectName(QLatin1String(ad));
        return a;
    };
    C1 = oge("C1", QStringLiteral("Cari Özeti Göster"));
    PopupMenu1->addSeparator();
    B1 = oge("B1", QStringLiteral("Bakiyelerini Göster"));
    PopupMenu1->addSeparator();
    CariAlSatTablosuSatcl1 =
        oge("CariAlSatTablosuSatcl1", QStringLiteral("Cari Alış Satış Tablosu (Satıcılı)"));
    CariTopluAlacakVadeleri1 = oge("CariTopluAlacakVadeleri1", QStringLiteral("Cari Toplu Alacak Vadeleri"));
    // Without the balances window nothing would answer the click.
    B1->setVisible(bool(bakiyeleriGoster()));
    connect(C1, &QAction::triggered, this, &Tseccari::C1Click);
    connect(B1, &QAction::triggered, this, &Tseccari::B1Click);
    connect(CariAlSatTablosuSatcl1, &QAction::triggered, this, &Tseccari::CariAlSatTablosuSatcl1Click);
    connect(CariTopluAlacakVadeleri1, &QAction::triggered, this, &Tseccari::CariTopluAlacakVadeleri1Click);
    cxGrid1->setPopupMenu(PopupMenu1);

    kart = new QGroupBox(QStringLiteral("Cari Bilgileri"), bolucu);
    kart->setObjectName(QStringLiteral("kart"));
    auto *kg = new QGridLayout(kart);
    int satir = 0;
    // Adds one caption in column 0 and one value label per entry, each on its own row in column 1.
    // satir advances once per value, so Adres takes three rows under a single caption.
    const auto alan = [&](const QString &baslik,
                          std::initializer_list<std::pair<QLabel **, const char *>> etiketler) {
        kg->addWidget(new QLabel(baslik, kart), satir, 0, Qt::AlignRight | Qt::AlignTop);
        for (const auto &[l, ad] : etiketler) {
            *l = new QLabel(kart);
            (*l)->setObjectName(QLatin1String(ad));
            (*l)->setTextInteractionFlags(Qt::TextSelectableByMouse);
            kg->addWidget(*l, satir++, 1);
        }
    };
    alan(QStringLiteral("CariKod:"), {{&carikod, "carikod"}});
    alan(QStringLiteral("Cari Adı:"), {{&cariadi, "cariadi"}});
    alan(QStringLiteral("Yetkili:"), {{&yetkili, "yetkili"}});
    alan(QStringLiteral("Özel Kod:"), {{&ozelkod, "ozelkod"}});
    alan(QStringLiteral("Ana Grup:"), {{&anagrup, "anagrup"}});
    alan(QStringLiteral("Alt Grup:"), {{&altgrup, "altgrup"}});
    alan(QStringLiteral("Adres:"), {{&adres1, "adres1"}, {&adres2, "adres2"}, {&ilce, "ilce"}});
    alan(QStringLiteral("Vergi D.:"), {{&vergi, "vergi"}});
    alan(QStringLiteral("Telefon:"), {{&telefon1, "telefon1"}, {&telefon2, "telefon2"}});
    alan(QStringLiteral("Fax:"), {{&fax1, "fax1"}, {&fax2, "fax2"}});
    alan(QStringLiteral("Gsm:"), {{&gsm, "gsm"}});
    alan(QStringLiteral("E-mail:"), {{&email, "email"}});
    alan(QStringLiteral("İndirim %:"), {{&indirim, "indirim"}});
    alan(QStringLiteral("Vade (Gün):"), {{&vade, "vade"}});
    alan(QStringLiteral("Bakiye:"), {{&bakiye, "bakiye"}});
    bakiye->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The stretch row below the last value keeps the labels packed at the top.
    kg->setRowStretch(satir, 1);
    kg->setColumnStretch(1, 1);
    // Hidden until a row gets focus; the focus handler shows it.
    kart->hide();
    bolucu->addWidget(cxGrid1);
    bolucu->addWidget(kart);
    bolucu->setStretchFactor(0, 3);
    bolucu->setStretchFactor(1, 1);
    root->addWidget(bolucu, 1);

    auto *alt = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Seç"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Not auto-default, so neither button becomes the one that Enter presses in this dialog.
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("Vazgeç"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    alt->addWidget(Button1);
    alt->addStretch(1);
    alt->addWidget(Button2);
    root->addLayout(alt);
    connect(Button1, &QPushButton::clicked, this, &Tseccari::CariyiSec);
    connect(Button2, &QPushButton::clicked, this, &Tseccari::Button2Click);

    NEdit1->setFocus();
}

Tseccari::~Tseccari()
{
    // The grid goes before the dataset it shows.
    cxGrid1->detach();
}

QString Tseccari::IHarfiDuzelt(const QString &text)
{
    QString s = text;
    return s.replace(QChar(0x0131), QLatin1Char('i'));
}

QString Tseccari::RaporDosyasi(int raporno, int carino)
{
    // The number in the name is a sum: report 6 for customer 42 gives rapor48.pdf in
    // BelgelerKlasoru().
    return QDir(BelgelerKlasoru()).filePath(QStringLiteral("rapor%1.pdf").arg(raporno + carino));
}

void Tseccari::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows raised by the program resize the dialog; a spontaneous show, such as restoring
    // from minimised, keeps the user's geometry.
    if (!event->spontaneous())
        FormShow();
}

void Tseccari::FormShow()
{
    const QScreen *ekran = screen();
    if (!ekran)
        return;
    const QRect alan = ekran->availableGeometry();
    // A 50-pixel margin on each side of the available area: on a 1920×1040 area at (0,0) the
    // dialog is 1820×940 at (50,50).
    setGeometry(alan.left() + 50, alan.top() + 50, alan.width() - 100, alan.height() - 100);
}

bool Tseccari::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == NEdit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CarileriAra();
            aramaKutusunaDon();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tseccari::aramaKutusunaDon()
{
    NEdit1->selectAll();
    NEdit1->setFocus();
}

// If the call fails (sonucuBildir false), the caption stays as it was. A count below 1 clears it,
// so 0 shows no number.
void Tseccari::SepetSayisiYaz()
{
    const auto r = BaglantiylaCagir<int>(
        *bag, Bildir::Evet, [&](TServerMethods1Client &p) { return p.SepetSayisi(kopyasi(*bilgim)); });
    if (!sonucuBildir(r))
        return;
    sepettus->setText(r.deger >= 1 ? QString::number(r.deger) : QString());
}

void Tseccari::TusSonuclari()
{
    // If the proxy returns null, the buttons show a default-constructed TTusSonuclari.
    const auto r = BaglantiylaCagir<TTusSonuclari>(*bag, Bildir::Evet, [&](TServerMethods1Client &p) {
        TTusSonuclari t;
        if (const TTusSonuclari *gelen = p.TusSonuclariVer(kopyasi(*bilgim)))
            t.Kopyala(*gelen);
        return t;
    });
    if (!sonucuBildir(r))
        return;
    const TTusSonuclari &t = r.deger;
    alinditus->setText(QString::number(t.Alindi()));
    onaylanditus->setText(QString::number(t.Onaylandi()));
    goruldutus->setText(QString::number(t.Goruldu()));
    parcalihazirlandi->setText(QString::number(t.ParcaliHazirlandi()));
    hazirlanditus->setText(QString::number(t.Hazirlandi()));
    sevktus->setText(QString::number(t.SevkEdildi()));
}

void Tseccari::CarileriAra()
{
    // Stored before the call, so sonAranan holds the sent text even when the call fails.
    m_sonAranan = IHarfiDuzelt(NEdit1->text()).trimmed();
    const auto r = BaglantiylaCagir<Table>(*bag, Bildir::Evet, [&](TServerMethods1Client &p) {
        return p.CariAra(kopyasi(*bilgim), m_sonAranan);
    });
    // On failure the grid keeps the previous list.
    if (sonucuBildir(r))
        listeyeAl(r.deger);
}

void Tseccari::CarileriListele(int durum)
{
    const auto r = BaglantiylaCagir<Table>(*bag, Bildir::Evet, [&](TServerMethods1Client &p) {
        return p.CariSepetVer(kopyasi(*bilgim), durum);
    });
    if (sonucuBildir(r))
        listeyeAl(r.deger);
}

void Tseccari::listeyeAl(const Table &tablo)
{
    // The dataset and the grid are only filled on the dialog's own thread.
    Q_ASSERT(QThread::currentThread() == thread());
    CARILER->disableControls();
    CARILER->copyReader(tablo);
    OndalikBicimle(*CARILER);
    CARILER->enableControls();
    // Columns are fitted to the new contents and the first row is focused when there is one. The
    // card is then refreshed directly, so it matches the new list even when there are no rows and
    // so no row gets focus.
    cxGrid1->bestFit();
    if (CARILER->recordCount() > 0)
        cxGrid1->setFocusedRecord(0);
    cxGrid1DBTableView1FocusedRecordChanged();
}

QString Tseccari::odaktakiAlan(const char *alan) const
{
    const int row = cxGrid1->focusedRecord();
    const int col = CARILER->fieldIndex(QString::fromLatin1(alan));
    if (row < 0 || col < 0)
        return {};
    return CARILER->value(row, col).toString();
}

int Tseccari::odaktakiCari() const
{
    return odaktakiAlan("CARINO").toInt();
}

void Tseccari::cxGrid1DBTableView1FocusedRecordChanged()
{
    // With no focused row or an inactive dataset the card is hidden rather than left showing old
    // values.
    if (cxGrid1->focusedRecord() < 0 || !CARILER->isActive()) {
        kart->hide();
        return;
    }
    const auto a = [this](const char *alan) { return odaktakiAlan(alan); };
    carikod->setText(a("CARIKOD"));
    cariadi->setText(a("CARIADI"));
    yetkili->setText(a("YETKILI"));
    ozelkod->setText(a("OZELKOD"));
    anagrup->setText(a("ANAGRUP"));
    altgrup->setText(a("ALTGRUP"));
    adres1->setText(a("ADRES1"));
    adres2->setText(a("ADRES2"));
    ilce->setText(a("ILCE") + QLatin1Char('/') + a("IL"));
    vergi->setText(a("VERGIDAIRESI") + QLatin1Char('/') + a("VERGINO"));
    telefon1->setText(a("TEL1"));
    telefon2->setText(a("TEL2"));
    fax1->setText(a("FAX1"));
    fax2->setText(a("FAX2"));
    gsm->setText(a("GSM"));
    email->setText(a("EMAIL"));
    indirim->setText(a("INDIRIM"));
    vade->setText(a("VADE"));
    // The balance in the amount format followed by DURUM: 1234.5 with DURUM "B" reads "1,234.50 B"
    // where the locale groups with commas.
    bakiye->setText(formatNumber(a("TLBAKIYE").toDouble(), u"#,###,##0.00") + QLatin1Char(' ') + a("DURUM"));
    kart->show();
}

void Tseccari::CariyiSec()
{
    // Without a focused row, or with a CARINO of 0 or less, nothing happens and the dialog stays
    // open.
    if (cxGrid1->focusedRecord() < 0)
        return;
    const int carino = odaktakiCari();
    if (carino <= 0)
        return;
    // Writes straight into the caller's record before accepting.
    bilgim->setCARINO(carino);
    bilgim->setcarikod(odaktakiAlan("CARIKOD"));
    bilgim->setCariAdi(odaktakiAlan("CARIADI"));
    accept();
}

void Tseccari::Button2Click()
{
    SurecBitir(0);
    reject(); // where the ender returned (tests)
}

bool Tseccari::tarihSor(bool ikiTarih, QDate &tarih1, QDate &tarih2)
{
    // A set TarihSorucu replaces the dialog entirely.
    if (tarihSorucu())
        return tarihSorucu()(this, ikiTarih, tarih1, tarih2);
    Ttarihsec pencere(this);
    if (!ikiTarih)
        pencere.ikinciyiGizle();
    if (pencere.exec() != QDialog::Accepted)
        return false;
    tarih1 = pencere.DateTimePicker1->date();
    // With one date the second equals the first, so callers always get both dates filled.
    tarih2 = ikiTarih ? pencere.DateTimePicker2->date() : tarih1;
    return true;
}

void Tseccari::C1Click()
{
    // Report 6 for the focused customer over one day: the same date is sent as both start and end.
    const int carino = odaktakiCari();
    QDate t1, t2;
    if (carino > 0 && tarihSor(false, t1, t2))
        RaporIndir(6, carino, odaktakiAlan("SATICISI"), t1, t1);
}

void Tseccari::CariAlSatTablosuSatcl1Click()
{
    // Report 7 for the focused customer between two dates, with the salesman name taken from the
    // row's SATICISI.
    const int carino = odaktakiCari();
    QDate t1, t2;
    if (carino > 0 && tarihSor(true, t1, t2))
        RaporIndir(7, carino, odaktakiAlan("SATICISI"), t1, t2);
}

void Tseccari::CariTopluAlacakVadeleri1Click()
{
    QDate t1, t2;
    // Needs no focused customer: report 6 with carino 0. When MusteriTipi is 1 the session's own
    // ADI is sent as the salesman name, otherwise ".".
    if (tarihSor(false, t1, t2))
        RaporIndir(6, 0, bilgim->MusteriTipi() == 1 ? bilgim->ADI() : QStringLiteral("."), t1, t1);
}

void Tseccari::B1Click()
{
    // Needs a focused customer and a hook. The hook gets a copy with CARINO set, so *bilgim keeps
    // its own CARINO.
    const int carino = odaktakiCari();
    if (carino <= 0 || !bakiyeleriGoster())
        return;
    const std::unique_ptr<TSonucBilgisi> bilgi = kopyasi(*bilgim);
    bilgi->setCARINO(carino);
    bakiyeleriGoster()(this, bag, *bilgi);
}

void Tseccari::RaporIndir(int raporno, int carino, const QString &saticiadi, QDate tarih1, QDate tarih2)
{
    const QString dosya = RaporDosyasi(raporno, carino);
    // The old file is removed first, so a failed download cannot leave an earlier report behind to
    // be opened.
    QFile::remove(dosya);
    struct Rapor {
        QByteArray veri;
        qint64 boyut = 0;
    };
    const auto r = BaglantiylaCagir<Rapor>(*bag, Bildir::Evet, [&](TServerMethods1Client &p) {
        Rapor rapor;
        rapor.veri = p.RaporGetir(raporno, raporno, bilgim->Sirano(), carino, saticiadi, toOleDate(tarih1),
                                  toOleDate(tarih2), rapor.boyut);
        return rapor;
    });
    // Failures are not reported: no file means nothing opens.
    if (r.tamam() && r.deger.boyut > 0 && r.deger.veri.size() == r.deger.boyut) {
        // A Documents folder that is not there yet is made, as for receipts.
        QDir().mkpath(QFileInfo(dosya).absolutePath());
        // The file is written only when the declared size is positive and matches the bytes
        // received; a short write removes it again.
        QFile f(dosya);
        if (f.open(QIODevice::WriteOnly) && f.write(r.deger.veri) == r.deger.boyut)
            f.close();
        else {
            f.close();
            QFile::remove(dosya);
        }
    }
    if (!QFile::exists(dosya))
        return;
    // The DosyaAcici hook, when set, replaces the desktop's handler for the saved PDF.
    if (dosyaAcici())
        dosyaAcici()(dosya);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(dosya));
}

} // namespace kolvar
