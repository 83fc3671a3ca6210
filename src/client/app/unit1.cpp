/*
 * Builds the client's main window and wires its subsystems together. The constructor lays out the
 * header, search strip, tab pages, status legend and ticker panel. It then creates each subsystem
 * with the shared session (connection plus session record), the pages and widgets that subsystem
 * drives, and the neighbours it calls. FormCreate must run after construction: it sets up the
 * connection, runs the sign-in, adapts the window to the account type and starts the start-up
 * steps the subsystems registered. Changing customer reloads the header and basket, empties the
 * stock list and emits cariDegisti; closing asks first and ends the process.
 */
#include "unit1.h"

#include <platform/surec.h>
#include <server/adresler.h>

#include <account/bakiyesekmesi.h>
#include <account/ekstresekmesi.h>
#include <account/oncekisiparisler.h>
#include <account/raporlar.h>
#include <account/siparishareketleri.h>
#include <basket/sepetsekmesi.h>
#include <basket/siparisgonderimi.h>
#include <catalogue/stokayrinti.h>
#include <catalogue/stoklistesi.h>
#include <catalogue/yenilistesi.h>
#include <mail/iletisim.h>
#include <mail/sanalpos.h>
#include <notices/acilisreklamu.h>
#include <notices/bildirimler.h>
#include <notices/duyurusekmesi.h>
#include <platform/grid/ikonlar.h>
#include <platform/widgets/gifoynatici.h>
#include <platform/widgets/kayanserit.h>

#include <platform/async/async.h>
#include <platform/clientdataset.h>
#include <platform/connection/dsconnection.h>
#include <platform/dialogs/mesajver.h>
#include <platform/tabs/pagecontrol.h>
#include <salesrep/seccariu.h>
#include <server/baglanti.h>
#include <signin/girisformu.h>
#include <transfer/baglantiu.h>

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace kolvar {

namespace {

// Draws the header logo in code as a 220x84 transparent pixmap: a red disc with white strokes, and
// two lines of text to its right.
QPixmap logoResmi()
{
    QPixmap pm(220, 84);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xff, 0xff, 0xff), 4));
    p.setBrush(QColor(0xb2, 0x22, 0x22));
    p.drawEllipse(QRectF(6, 10, 64, 64));
    p.setPen(QPen(QColor(0xff, 0xff, 0xff), 6));
    p.drawLine(QPointF(28, 24), QPointF(28, 60));
    p.drawLine(QPointF(30, 42), QPointF(50, 24));
    p.drawLine(QPointF(34, 40), QPointF(52, 60));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(80, 8, 140, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("KOLVAR"));
    f.setPixelSize(13);
    p.setFont(f);
    p.drawText(QRectF(82, 46, 140, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Otomotiv B2B"));
    return pm;
}

// The header's banner until the server sends one.
QPixmap yerlesikBanner()
{
    QPixmap pm(360, 90);
    // The gradient runs across the full 360 px width; the pixmap matches the 360x90 fixed size the
    // banner widget gets in buildHeader.
    QLinearGradient g(0, 0, 360, 0);
    g.setColorAt(0, QColor(0x8a, 0x10, 0x18));
    g.setColorAt(1, QColor(0xd0, 0x30, 0x30));
    QPainter p(&pm);
    p.fillRect(pm.rect(), g);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(24);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The title is centred in the upper part, with the bottom 24 px cut off, and the subtitle in
    // the part below 40 px, so the two lines do not overlap.
    p.drawText(pm.rect().adjusted(0, 0, 0, -24), Qt::AlignCenter, QStringLiteral("KOLVAR OTOMOTİV"));
    f.setPixelSize(14);
    p.setFont(f);
    p.drawText(pm.rect().adjusted(0, 40, 0, 0), Qt::AlignCenter,
               QStringLiteral("Orijinal ve yan sanayi yedek parça"));
    return pm;
}

QIcon menuIkonu()
{
    // Three horizontal bars at y = 4, 9 and 14 on an 18 px transparent square.
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    for (const int y : {4, 9, 14})
        p.drawLine(QPointF(2, y), QPointF(16, y));
    return QIcon(pm);
}

// Makes one tab's busy indicator: a hidden 24x24 label with the style's reload icon. It starts
// hidden; the subsystem given it through Sekme::mesgul decides when it appears.
QLabel *mesgulResmi(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setFixedSize(24, 24);
    l->setPixmap(parent->style()->standardIcon(QStyle::SP_BrowserReload).pixmap(20, 20));
    l->setToolTip(QStringLiteral("Yükleniyor..."));
    l->hide();
    return l;
}

} // namespace

// m_sbilgi exists before any subsystem, so the session passed out below points at a record that
// lives as long as the window.
TForm1::TForm1(QWidget *parent) : QWidget(parent), m_sbilgi(std::make_unique<TSonucBilgisi>())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kPencereBasligi);
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    setFont(f);
    resize(1280, 800);

    // The connection is a child of the window. These parameters, host and port are set here, and
    // FormCreate later passes the connection to BaglantiyiAyarla.
    m_bagc = new DSConnection(this);
    m_bagc->setObjectName(QStringLiteral("bagc"));
    m_bagc->setParam(QStringLiteral("DriverName"), QStringLiteral("DataSnap"));
    m_bagc->setParam(QStringLiteral("ConnectionName"), QStringLiteral("DataSnapCONNECTION"));
    m_bagc->setParam(QStringLiteral("CommunicationProtocol"), QStringLiteral("tcp/ip"));
    m_bagc->setParam(QStringLiteral("DatasnapContext"), QStringLiteral("datasnap/"));
    m_bagc->setHostName(QStringLiteral("localhost"));
    m_bagc->setPort(9090);

    // The build calls run in on-screen order from top to bottom. They must come before the
    // subsystems, which take araedit, the menu actions, the pages and the busy labels built here.
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildHeader(root);
    buildSearchStrip(root);
    buildTabs(root);
    buildLegend(root);
    buildBottom(root);

    // Each subsystem gets the session, its own tabs and controls, and the
    // neighbours it works with; never the window.
    const Oturum oturum(m_bagc, m_sbilgi.get());
    // "Bakiyelerini Göster" of the customer selection: the chosen customer's
    // balances, with the signed-in user's type rules.
    Tseccari::setBakiyeleriGoster([](QWidget *sahip, DSConnection *bag, const TSonucBilgisi &bilgi) {
        // The customer-selection window passes its own connection and record, so the balances open
        // for that record's CARINO, with BakiyeAcilisi::Temsilci.
        BakiyeSiparislerAc(sahip, Oturum(bag, &bilgi), BakiyeAcilisi::Temsilci, bilgi.CARINO());
    });
    // Construction follows the dependencies. The basket comes first, because order sending, stock
    // detail and the stock list take it. StokAyrinti comes before the lists that open it, and
    // setListeler gives it the lists afterwards.
    m_sepetSekmesi = new SepetSekmesi(oturum, sekme(ssepet), araedit, this);
    m_siparisGonderimi = new SiparisGonderimi(oturum, m_sepetSekmesi, this);
    m_stokAyrinti = new StokAyrinti(oturum, this, m_sepetSekmesi, this);
    m_stokListesi = new StokListesi(oturum, sekme(sstoklistesi, gifstokara),
                                    {araedit, SpeedButton1, SpeedButton2}, this, m_stokAyrinti, this);
    m_yeniKampanyali = new YeniKampanyaliListeler(oturum, sekme(syeniler, gifyeniler),
                                                  sekme(skampanyali, gifkampanyali), m_stokAyrinti, this);
    m_stokAyrinti->setListeler(m_stokListesi, m_yeniKampanyali);
    m_cariEkstre = new CariEkstreSekmesi(oturum, sekme(sccariekstre, gifekstre), this);
    // The basket opens a line's stock detail through this callback instead of holding StokAyrinti
    // itself.
    m_sepetSekmesi->setSatirAcici([ayrinti = m_stokAyrinti](int sirano) { ayrinti->SepetSatiriAc(sirano); });
    m_iletisim = new Iletisim(oturum, this, araedit, this);
    connect(M1, &QAction::triggered, m_iletisim, &Iletisim::M1Click);
    connect(N4, &QAction::triggered, m_iletisim, &Iletisim::N4Click);
    connect(websitesi1, &QAction::triggered, m_iletisim, &Iletisim::websitesi1Click);
    websitesi1->setText(Iletisim::WebSitesiAdi());
    // The Sanal Pos subsystem gets a callback that brings the stock-list tab to the front.
    m_sanalPos = new SanalPos(
        oturum, sekme(ss), [this] { sPageControl1->setCurrentWidget(sstoklistesi); }, this);

    // Announcements and adverts lead to the campaign list, the new-stock
    // list or a search.
    Yonlendirme yon;
    yon.kampanyali = sekme(skampanyali).oneGetir;
    yon.yeniler = sekme(syeniler).oneGetir;
    // A search from an announcement or advert fills the search box and runs the stock list's
    // search-button handler, the same path a typed search takes.
    yon.ara = [this](const QString &metin) {
        araedit->setText(metin);
        m_stokListesi->SpeedButton2Click();
    };
    m_duyuruSekmesi = new DuyuruSekmesi(oturum, sekme(sTabSheetduyuru, gifduyuru), yon, this);
    BildirimAlanlari alanlar;
    alanlar.sepetBasligi = sekme(ssepet).baslik;
    alanlar.yenilerBasligi = sekme(syeniler).baslik;
    alanlar.kampanyaliBasligi = sekme(skampanyali).baslik;
    alanlar.duyuruBasligi = sekme(sTabSheetduyuru).baslik;
    alanlar.bakiyeBasligi = sekme(sTabbakiyeler).baslik;
    // The notifications report the opening-advert count through this callback. BaslangicIsiBaslat
    // shows the advert only when the count is not zero.
    alanlar.acilisAdedi = [this](int adet) { _acilisadet = adet; };
    alanlar.kayanyazi = kayanyazi;
    alanlar.RxGIFAnimator1 = RxGIFAnimator1;
    alanlar.RxGIFAnimator2 = RxGIFAnimator2;
    alanlar.Panel5 = Panel5;
    alanlar.RealTimeMarquee1 = RealTimeMarquee1;
    alanlar.Image3 = Image3;
    m_bildirimler = new Bildirimler(oturum, alanlar, this);
    // The notification start-up steps are only queued here; BaslangicIsiBaslat runs them later on
    // a worker.
    for (auto &adim : m_bildirimler->baslangicAdimlari())
        baslangicAdimiEkle(std::move(adim));
    // The lambda captures the session and the routing by value, so it does not depend on these
    // locals after the constructor returns.
    setAcilisReklamGoster([this, oturum, yon] { AcilisReklamGoster(this, oturum, yon); });
    m_oncekiSiparisler = new OncekiSiparisler(oturum, sekme(sonceki, gifoncekiler), this, this);
    m_bakiyelerSekmesi = new BakiyelerSekmesi(oturum, sTabbakiyeler, this);
    connect(m_stokListesi, &StokListesi::siparisleriGosterIstendi, this,
            [this](int stokno) { reportErrors([&] { TumSiparislerAc(stokno); }); });
    m_stokListesi->S4()->setEnabled(true);
    // Tabs that load the account's data in the background drop a load for
    // the previous account.
    connect(this, &TForm1::cariDegisti, m_cariEkstre, &CariEkstreSekmesi::cariDegisti);
    // These four tabs load the account's data in the background, so each must hear about a
    // customer change.
    connect(this, &TForm1::cariDegisti, m_oncekiSiparisler, &OncekiSiparisler::cariDegisti);
    connect(this, &TForm1::cariDegisti, m_yeniKampanyali, &YeniKampanyaliListeler::cariDegisti);
    connect(this, &TForm1::cariDegisti, m_stokListesi, &StokListesi::cariDegisti);
    // Applies the view for type 0, so the window has a defined layout before sign-in; GirisYap
    // applies the real type afterwards.
    HesabaUyarla(0);
    araedit->setFocus();
}

TForm1::~TForm1()
{
    // The subsystems go first, while the frame is whole: their event filters
    // and slots must not see pages and grids being torn down under a window
    // that is already half destroyed.
    delete m_sanalPos;
    delete m_iletisim;
    delete m_cariEkstre;
    delete m_bildirimler;
    delete m_duyuruSekmesi;
    delete m_bakiyelerSekmesi;
    delete m_oncekiSiparisler;
    delete m_yeniKampanyali;
    delete m_stokListesi;
    delete m_stokAyrinti;
    delete m_siparisGonderimi;
    // The basket goes last, after every subsystem that was constructed with it.
    delete m_sepetSekmesi;
}

// Bundles a tab page, its busy label and two callbacks: baslik sets the tab's caption and oneGetir
// brings the page to the front. Through the QPointer, both callbacks do nothing once the tab
// widget is gone, since subsystems may keep them.
Sekme TForm1::sekme(QWidget *sayfa, QWidget *mesgul)
{
    Sekme s;
    s.sayfa = sayfa;
    s.mesgul = mesgul;
    s.baslik = [sekmeler = QPointer<QTabWidget>(sPageControl1), sayfa](const QString &baslik) {
        if (sekmeler)
            sekmeler->setTabText(sekmeler->indexOf(sayfa), baslik);
    };
    s.oneGetir = [sekmeler = QPointer<QTabWidget>(sPageControl1), sayfa] {
        if (sekmeler)
            sekmeler->setCurrentWidget(sayfa);
    };
    return s;
}

void TForm1::buildHeader(QVBoxLayout *root)
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("UstPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setFixedHeight(100);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 4, 8, 4);

    auto *logo = new QLabel(panel);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setPixmap(logoResmi());
    row->addWidget(logo);

    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(4);
    // Adds one caption/value row to the header grid and returns the value label; rows 0 to 2 hold
    // the user, the company and the representative.
    const auto satir = [&](int r, const QString &baslik, const char *name) {
        auto *b = new QLabel(baslik, panel);
        auto *v = new QLabel(panel);
        v->setObjectName(QLatin1String(name));
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A long name or contact line is cut at the right rather than
        // making the window wider than a 1024 px screen.
        v->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        grid->addWidget(b, r, 0, Qt::AlignRight);
        grid->addWidget(v, r, 1);
        return v;
    };
    kullanicilbl = satir(0, QStringLiteral("Kullanıcı: "), "kullanicilbl");
    cariadilbl = satir(1, QStringLiteral("Firma: "), "cariadilbl");
    saticilbl = satir(2, QStringLiteral("Temsilci: "), "saticilbl");
    row->addLayout(grid, 1);

    RxGIFAnimator1 = new GifOynatici(panel);
    RxGIFAnimator1->setObjectName(QStringLiteral("RxGIFAnimator1"));
    RxGIFAnimator1->setFixedSize(360, 90);
    RxGIFAnimator1->setScaledContents(true);
    RxGIFAnimator1->setPixmap(yerlesikBanner());
    row->addWidget(RxGIFAnimator1);

    Genelmenu = new QMenu(this);
    Genelmenu->setObjectName(QStringLiteral("Genelmenu"));
    const auto oge = [&](const char *name, const QString &text) {
        QAction *a = Genelmenu->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    M1 = oge("M1", QStringLiteral("Mail Gönder"));
    Genelmenu->addSeparator();
    N4 = oge("N4", QStringLiteral("Şifre Değiştirme İsteği"));
    Genelmenu->addSeparator();
    // Placeholder text; the constructor and FormCreate replace it with Iletisim::WebSitesiAdi().
    websitesi1 = oge("websitesi1", QStringLiteral("localhost"));
    Genelmenu->addSeparator();
    G1 = oge("G1", QStringLiteral("Çıkış"));
    Genelmenu->addSeparator();
    R1 = oge("R1", QStringLiteral("Raporlar"));
    // Stays hidden until HesabaUyarla finds that the account's view allows reports.
    R1->setVisible(false);
    connect(G1, &QAction::triggered, this, &TForm1::G1Click);
    connect(R1, &QAction::triggered, this, &TForm1::R1Click);

    Button3 = new QToolButton(panel);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setText(QStringLiteral("Menü"));
    Button3->setMenu(Genelmenu);
    Button3->setPopupMode(QToolButton::MenuButtonPopup);
    Button3->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Button3->setIcon(menuIkonu());
    Button3->setMinimumHeight(40);
    // In MenuButtonPopup mode only the arrow opens the menu; this connection makes a click on the
    // main part open it too.
    connect(Button3, &QToolButton::clicked, Button3, &QToolButton::showMenu);
    row->addWidget(Button3, 0, Qt::AlignVCenter);
    root->addWidget(panel);

    RxGIFAnimator2 = new GifOynatici(this);
    RxGIFAnimator2->setObjectName(QStringLiteral("RxGIFAnimator2"));
    RxGIFAnimator2->setOtomatikBoyut(true);
    // Starts at zero height, so it takes no space until something changes its size.
    RxGIFAnimator2->setFixedHeight(0);
    root->addWidget(RxGIFAnimator2);
}

void TForm1::buildSearchStrip(QVBoxLayout *root)
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("AramaPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setFixedHeight(35);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(4);

    auto *resim = new QLabel(panel);
    resim->setObjectName(QStringLiteral("Image2"));
    resim->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(22, 22));
    row->addWidget(resim);

    const auto dugme = [&](const char *name, const QString &hint, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(panel);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setAccessibleName(hint);
        b->setIcon(style()->standardIcon(icon));
        b->setFixedSize(30, 28);
        row->addWidget(b);
        return b;
    };
    // Both buttons are handed to StokListesi together with araedit.
    SpeedButton1 = dugme("SpeedButton1", QStringLiteral("Temizle"), QStyle::SP_DialogResetButton);
    SpeedButton2 = dugme("SpeedButton2", QStringLiteral("Ara"), QStyle::SP_ArrowRight);

    gifstokara = mesgulResmi(panel, "gifstokara");
    gifyeniler = mesgulResmi(panel, "gifyeniler");
    gifkampanyali = mesgulResmi(panel, "gifkampanyali");
    gifduyuru = mesgulResmi(panel, "gifduyuru");
    gifekstre = mesgulResmi(panel, "gifekstre");
    gifoncekiler = mesgulResmi(panel, "gifoncekiler");
    // All six busy labels sit in the search strip, to the left of the search box.
    for (QLabel *g : {gifstokara, gifyeniler, gifkampanyali, gifduyuru, gifekstre, gifoncekiler})
        row->addWidget(g);

    araedit = new QLineEdit(panel);
    araedit->setObjectName(QStringLiteral("araedit"));
    araedit->setAccessibleName(QStringLiteral("Ara"));
    araedit->setPlaceholderText(QStringLiteral("Stok kodu, OEM no veya stok adı"));
    row->addWidget(araedit, 1);

    musteritus = new QPushButton(QStringLiteral("Başka Cari Seç"), panel);
    musteritus->setObjectName(QStringLiteral("musteritus"));
    // The button's visibility is set in HesabaUyarla from baskaCariSec.
    connect(musteritus, &QPushButton::clicked, this, &TForm1::CariDegistir);
    row->addWidget(musteritus);
    root->addWidget(panel);
}

void TForm1::buildTabs(QVBoxLayout *root)
{
    // The tabs wrap onto further rows: every tab stays reachable however
    // long the count captions grow.
    sPageControl1 = new PageControl(this);
    sPageControl1->setObjectName(QStringLiteral("sPageControl1"));
    sPageControl1->setIconSize(QSize(24, 24));
    const auto sekme = [&](const char *name, const QString &caption, QStyle::StandardPixmap icon) {
        auto *page = new QWidget(sPageControl1);
        page->setObjectName(QLatin1String(name));
        sPageControl1->addTab(page, style()->standardIcon(icon), caption);
        return page;
    };
    sstoklistesi = sekme("sstoklistesi", QStringLiteral("Stok Listesi"), QStyle::SP_FileDialogListView);
    ssepet = sekme("ssepet", QStringLiteral("Sepet"), QStyle::SP_DriveHDIcon);
    sonceki = sekme("sonceki", QStringLiteral("Önceki Siparişler"), QStyle::SP_FileDialogDetailedView);
    sccariekstre = sekme("sccariekstre", QStringLiteral("Cari Ekstre"), QStyle::SP_FileIcon);
    syeniler = sekme("syeniler", QStringLiteral("Yeni Stoklar"), QStyle::SP_FileDialogNewFolder);
    skampanyali = sekme("skampanyali", QStringLiteral("Kampanyalı Stoklar"), QStyle::SP_DialogApplyButton);
    sTabSheetduyuru = sekme("sTabSheetduyuru", QStringLiteral("Duyurular"), QStyle::SP_MessageBoxInformation);
    sTabbakiyeler = sekme("sTabbakiyeler", QStringLiteral("Bakiyeler"), QStyle::SP_FileDialogInfoView);
    ss = sekme("ss", QStringLiteral("Sanal Pos"), QStyle::SP_DialogSaveButton);
    // The stock-list tab is the first page shown.
    sPageControl1->setCurrentIndex(0);
    root->addWidget(sPageControl1, 1);
}

void TForm1::buildLegend(QVBoxLayout *root)
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("DurumPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setFixedHeight(27);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(2);
    // The stock grids draw the same icons for these status codes.
    DurumAciklamasiEkle(row, panel);
    row->addStretch(1);
    root->addWidget(panel);
}

void TForm1::buildBottom(QVBoxLayout *root)
{
    Panel5 = new QWidget(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setAttribute(Qt::WA_StyledBackground);
    // The panel's height is the ticker height that Bildirimler defines, the same height given to
    // kayanyazi below.
    Panel5->setFixedHeight(Bildirimler::kTickerYuksekligi);
    auto *col = new QVBoxLayout(Panel5);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    RealTimeMarquee1 = new KayanSerit(Panel5);
    RealTimeMarquee1->setObjectName(QStringLiteral("RealTimeMarquee1"));
    // The second marquee and Image3 start hidden, the marquee also at zero height. Both go to
    // Bildirimler through BildirimAlanlari.
    RealTimeMarquee1->setFixedHeight(0);
    RealTimeMarquee1->hide();
    col->addWidget(RealTimeMarquee1);
    Image3 = new QLabel(Panel5);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->hide();
    kayanyazi = new KayanSerit(Panel5);
    kayanyazi->setObjectName(QStringLiteral("kayanyazi"));
    kayanyazi->setAccessibleName(QStringLiteral("Kayan yazı"));
    kayanyazi->setFixedHeight(Bildirimler::kTickerYuksekligi);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(24);
    kayanyazi->setFont(f);
    col->addWidget(kayanyazi);
    root->addWidget(Panel5);
}

void TForm1::FormCreate()
{
    // Resets the advert state before sign-in; a start-up step later sets _acilisadet through the
    // acilisAdedi callback.
    _acilisadet = 0;
    _acilisgoruldu = false;
    QCoreApplication::setApplicationName(kUygulamaBasligi);
    setMessageFontPointSize(15);
    setWindowTitle(kPencereBasligi);

    // The session record is filled before the connection is set up and before the sign-in uses it.
    OturumBilgisiDoldur(sbilgi());

    BaglantiyiAyarla(m_bagc);
    websitesi1->setText(Iletisim::WebSitesiAdi());

    // Start-up work runs only after a successful sign-in.
    if (!GirisYap())
        return;
    BaslangicIsiBaslat();
}

bool TForm1::GirisYap()
{
    if (!GirisPenceresiAc(this, m_bagc, sbilgi()))
        return false;
    // A sign-in that leaves Disip blank ends the process with code 0 rather than leaving a window
    // without a session.
    if (sbilgi().Disip().trimmed().isEmpty()) {
        SurecBitir(0);
        return false;
    }
    HesabaUyarla(sbilgi().MusteriTipi());
    return true;
}

void TForm1::HesabaUyarla(int musteriTipi)
{
    // One view record drives all type-dependent UI: the customer-change button, the reports item,
    // the campaign tab and each subsystem's rules. The signal lets other listeners follow the
    // change.
    m_gorunum = HesapGorunumuAl(musteriTipi);
    musteritus->setVisible(m_gorunum.baskaCariSec);
    R1->setVisible(m_gorunum.raporlar);
    sPageControl1->setTabVisible(sPageControl1->indexOf(skampanyali), m_gorunum.kampanyaliSekme);
    m_stokListesi->hesapGorunumuUygula(m_gorunum);
    m_yeniKampanyali->hesapGorunumuUygula(m_gorunum);
    m_sepetSekmesi->HesapGorunumuUygula(m_gorunum);
    emit hesapGorunumuDegisti(m_gorunum);
}

void TForm1::AnaBilgiAl()
{
    // The labels are widgets, so they may only be set on the window's thread.
    Q_ASSERT(QThread::currentThread() == thread());
    const TSonucBilgisi &b = sbilgi();
    kullanicilbl->setText(b.ADI());
    cariadilbl->setText(b.CariAdi());
    // The representative line joins name, phone and e-mail with fixed Turkish captions.
    saticilbl->setText(b.SaticiAdi() + QStringLiteral(" Telefonu: ") + b.SaticiTelefon() +
                       QStringLiteral(" email: ") + b.SaticiMail());
    // The whole line where a narrow window cuts it.
    for (QLabel *l : {kullanicilbl, cariadilbl, saticilbl})
        l->setToolTip(l->text());
}

void TForm1::CariDegistir()
{
    {
        // The selection dialog is scoped, so it is destroyed before the header and basket reload
        // from the session record it may have changed.
        Tseccari pencere(this, m_bagc, m_sbilgi.get());
        pencere.SepetSayisiYaz();
        pencere.TusSonuclari();
        pencere.exec();
    }
    AnaBilgiAl();
    SepetYukle();
    // The previous customer's stock results are emptied rather than kept for the new account.
    if (m_stokListesi->stok()->isActive())
        m_stokListesi->stok()->emptyDataSet();
    // The caption count drops to 0 to match the emptied list.
    sPageControl1->setTabText(sPageControl1->indexOf(sstoklistesi), QStringLiteral("0=Stok Listesi"));
    if (sPageControl1->currentWidget() != sstoklistesi)
        sPageControl1->setCurrentWidget(sstoklistesi);
    // Emitted after the header and basket are reloaded; the four connected tabs drop loads for the
    // previous account.
    emit cariDegisti();
    araedit->selectAll();
    araedit->setFocus();
}

void TForm1::baslangicAdimiEkle(std::function<void()> step)
{
    // Steps added after BaslangicIsiBaslat has copied the list are not run by it.
    m_baslangicAdimlari.push_back(std::move(step));
}

void TForm1::setAcilisReklamGoster(std::function<void()> step)
{
    m_acilisReklamGoster = std::move(step);
}

void TForm1::BaslangicIsiBaslat()
{
    // The header labels come from the session record already here; the
    // registered steps run one after the other on a worker.
    AnaBilgiAl();
    // The worker gets a copy of the step list, and runs the steps one by one in the order they
    // were registered.
    Async([adimlar = m_baslangicAdimlari] {
        for (const auto &adim : adimlar)
            adim();
    })->Await(this, [this] {
        if (m_acilisReklamGoster && !_acilisgoruldu && _acilisadet != 0)
            m_acilisReklamGoster();
        emit baslangicIsiBitti();
    });
}

ClientDataSet *TForm1::sepet() const
{
    return m_sepetSekmesi->sepet();
}

void TForm1::SepetYukle()
{
    m_sepetSekmesi->SepetYukle();
}

void TForm1::SepetSatiriAc(int sirano)
{
    m_stokAyrinti->SepetSatiriAc(sirano);
}

// Builds a session from the window's own connection; the free TumSiparislerAc gives the dialog a
// clone of it.
void TForm1::TumSiparislerAc(int stokno)
{
    kolvar::TumSiparislerAc(this, Oturum(m_bagc, m_sbilgi.get()), stokno);
}

void TForm1::R1Click()
{
    reportErrors([this] { RaporlarAc(this, Oturum(m_bagc, m_sbilgi.get())); });
}

void TForm1::G1Click()
{
    close();
}

bool TForm1::FormCloseQuery()
{
    // Yes ends the process through SurecBitir(0); No leaves the window as it was.
    if (MesajVer(kCikisSorusu, mkQuestion, {mbYes, mbNo}, mbYes, this) == mrYes) {
        SurecBitir(0);
        return true;
    }
    return false;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The process ends inside FormCloseQuery; a window that is still here
    // afterwards keeps its state whatever the answer was.
    FormCloseQuery();
    event->ignore();
}

} // namespace kolvar
