/*
 * Builds the invoice detail dialog: a strip of header labels filled from the current row of
 * `fatura`, a grid of its lines with footer summaries, and a totals block read from the one-row
 * `alt`. The constructor only lays out the widgets. EnIyile must run after both datasets are
 * filled, because it measures best-fit and amount widths, fills the labels and sizes the window.
 * genisligeSigdir spreads those stored widths over the grid's viewport. The event filter calls it
 * again on every viewport resize, so the two width tables stay the basis of all later layouts.
 */
#include "ayrinti_faturau.h"

#include "ekstrekolonlari.h"
#include "evrakpenceresi.h"

#include <format/numberformat.h>
#include <platform/clientdataset.h>
#include <platform/datasethelpers.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridheaderview.h>
#include <platform/grid/gridtableview.h>

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace kolvar {

namespace {

// A value label that the user can select with the mouse to copy its text; the object name lets it
// be found by name.
QLabel *etiket(QWidget *parent, const char *name, Qt::Alignment hiza = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(hiza);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// The current row's display text of `field`; empty when the dataset has no
// row or no such field.
QString gorunen(const ClientDataSet &ds, QStringView field)
{
    const int f = ds.fieldIndex(field);
    // Both checks are needed: without a row there is no record to read, and a field index below
    // zero means the dataset lacks the column.
    return KayitVarmi(ds) && f >= 0 ? ds.displayText(ds.recNo(), f) : QString();
}

} // namespace

Tayrinti_fatura::Tayrinti_fatura(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ayrinti_fatura"));
    setWindowTitle(QStringLiteral("Evrak Ayrıntısı"));
    setModal(true);
    fatura = new ClientDataSet(this);
    fatura->setObjectName(QStringLiteral("fatura"));
    alt = new ClientDataSet(this);
    alt->setObjectName(QStringLiteral("alt"));

    auto *root = new QVBoxLayout(this);

    evrakBilgileri = new QGroupBox(QStringLiteral("Evrak Bilgileri"), this);
    evrakBilgileri->setObjectName(QStringLiteral("evrakBilgileri"));
    auto *bilgi = new QHBoxLayout(evrakBilgileri);
    // Each entry is a caption, then its value, then a 16 px gap, in that order along the strip.
    const auto alan = [&](const char *baslik, QLabel *deger) {
        bilgi->addWidget(new QLabel(QString::fromUtf8(baslik), evrakBilgileri));
        bilgi->addWidget(deger);
        bilgi->addSpacing(16);
    };
    _tarih = etiket(evrakBilgileri, "_tarih");
    _evrakcinsi = etiket(evrakBilgileri, "_evrakcinsi");
    _saticiadi = etiket(evrakBilgileri, "_saticiadi");
    _evrakno = etiket(evrakBilgileri, "_evrakno");
    _vadegun = etiket(evrakBilgileri, "_vadegun");
    alan("Tarih:", _tarih);
    alan("Evrak Cinsi:", _evrakcinsi);
    alan("Temsilci:", _saticiadi);
    alan("Evrak No:", _evrakno);
    alan("Vade (Gün):", _vadegun);
    bilgi->addStretch(1);
    root->addWidget(evrakBilgileri);

    GridLook look = EvrakGorunumu();
    // The footer has to be on, or the summaries set just below have no row to show in.
    look.showFooter = true;
    cxGrid2 = EvrakIzgarasi(this, QStringLiteral("Evrak Satırları"), FaturaKolonlari(), look, fatura);
    cxGrid2->setSummaries(FaturaOzetleri());
    // The viewport's width is the space the columns are fitted into, so its resizes drive
    // genisligeSigdir.
    cxGrid2->view()->viewport()->installEventFilter(this);
    root->addWidget(cxGrid2, 1);

    auto *altSatir = new QHBoxLayout;
    Button2 = new QPushButton(QStringLiteral("Excel Kaydet"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Kapat = new QPushButton(QStringLiteral("Kapat"), this);
    Kapat->setObjectName(QStringLiteral("Kapat"));
    altSatir->addWidget(Button2, 0, Qt::AlignBottom);
    altSatir->addStretch(1);

    auto *toplamlar = new QGridLayout;
    aratoplaml = etiket(this, "aratoplaml", Qt::AlignRight | Qt::AlignVCenter);
    indiriml = etiket(this, "indiriml", Qt::AlignRight | Qt::AlignVCenter);
    nettutarl = etiket(this, "nettutarl", Qt::AlignRight | Qt::AlignVCenter);
    vergil = etiket(this, "vergil", Qt::AlignRight | Qt::AlignVCenter);
    geneltoplaml = etiket(this, "geneltoplaml", Qt::AlignRight | Qt::AlignVCenter);
    int satir = 0;
    // Rows are numbered in list order, so "Toplam:" is row 0 and "Genel Toplam:" is row 4, with
    // the value in column 1.
    for (const auto &[baslik, deger] :
         {std::pair{"Toplam:", aratoplaml}, std::pair{"İndirim Toplam:", indiriml},
          std::pair{"Ara Toplam:", nettutarl}, std::pair{"Vergi:", vergil},
          std::pair{"Genel Toplam:", geneltoplaml}}) {
        // A minimum width keeps the totals column from jumping as the amounts change length.
        deger->setMinimumWidth(120);
        toplamlar->addWidget(new QLabel(QString::fromUtf8(baslik), this), satir, 0);
        toplamlar->addWidget(deger, satir++, 1);
    }
    QFont kalin = geneltoplaml->font();
    kalin.setBold(true);
    geneltoplaml->setFont(kalin);
    altSatir->addLayout(toplamlar);
    altSatir->addWidget(Kapat, 0, Qt::AlignBottom);
    root->addLayout(altSatir);

    connect(Kapat, &QPushButton::clicked, this, &Tayrinti_fatura::KapatClick);
    connect(Button2, &QPushButton::clicked, this, &Tayrinti_fatura::Button2Click);
    resize(1000, 600);
}

Tayrinti_fatura::~Tayrinti_fatura() = default;

void Tayrinti_fatura::EnIyile()
{
    // The best-fit widths are recorded right after bestFit, because genisligeSigdir later
    // overwrites the actual widths and scales from these stored values instead.
    cxGrid2->bestFit();
    m_enIyiGenislik.clear();
    for (int c : cxGrid2->visibleColumns())
        m_enIyiGenislik.insert(c, cxGrid2->columnWidth(c));
    // Each total is empty when `alt` has no row or lacks the field; otherwise the value is
    // formatted with kAmountFormat.
    const auto tutar = [this](QStringView field) {
        return KayitVarmi(*alt) && alt->fieldIndex(field) >= 0
                   ? formatNumber(alt->fieldValue(field).toDouble(), QString(kAmountFormat))
                   : QString();
    };
    aratoplaml->setText(tutar(u"TOPLAM"));
    indiriml->setText(tutar(u"TOPLAMINDIRIM"));
    nettutarl->setText(tutar(u"MATRAH"));
    geneltoplaml->setText(tutar(u"KDVDAHIL"));
    vergil->setText(tutar(u"KDVTUTAR"));

    _tarih->setText(gorunen(*fatura, u"STOKHAR_HAREKETTARIHI"));
    _evrakcinsi->setText(gorunen(*fatura, u"STOKHAR_HAREKETTIPI2"));
    _saticiadi->setText(gorunen(*fatura, u"SATICIADI"));
    _evrakno->setText(gorunen(*fatura, u"EVRAKNO"));
    _vadegun->setText(gorunen(*fatura, u"STOKHAR_VADE"));

    // Example on a 1920×1080 screen: the height is 930, the top is 75 px down, the left is 40 px
    // in and the width is 1840.
    if (const QScreen *ekran = screen()) {
        const QRect alan = ekran->geometry();
        const int yukseklik = alan.height() - 150;
        setGeometry(alan.x() + 40, alan.y() + (alan.height() - yukseklik) / 2, alan.width() - 80, yukseklik);
    }
    // Runs before the loop below, which measures the display texts of `fatura`.
    OndalikBicimle(*fatura);
    // An amount needs its longest value as shown and its caption on two lines.
    m_sayiGenislik.clear();
    const QFontMetrics fm(cxGrid2->look().font);
    for (int c : cxGrid2->visibleColumns()) {
        const int f = fatura->fieldIndex(cxGrid2->columns().at(c).field);
        // Only non-string fields get an entry in m_sayiGenislik, and genisligeSigdir uses that
        // entry to tell amount columns from text columns.
        if (f < 0 || fatura->field(f).kind == FieldKind::String)
            continue;
        // The width starts at the caption width and grows to the widest row text plus 10 px of
        // padding.
        int w = cxGrid2->header()->captionWidth(c);
        for (int r = 0; r < fatura->recordCount(); ++r)
            w = qMax(w, fm.horizontalAdvance(fatura->displayText(r, f)) + 10);
        m_sayiGenislik.insert(c, w);
    }
    // The fit runs here as well, because resizing the window above may not produce a viewport
    // resize event.
    genisligeSigdir();
}

bool Tayrinti_fatura::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cxGrid2->view()->viewport() && event->type() == QEvent::Resize)
        genisligeSigdir();
    return QDialog::eventFilter(watched, event);
}

void Tayrinti_fatura::genisligeSigdir()
{
    const QList<int> kolonlar = cxGrid2->visibleColumns();
    const int alan = cxGrid2->view()->viewport()->width();
    // With no visible column or a viewport of zero width there is nothing to share out.
    if (kolonlar.isEmpty() || alan <= 0)
        return;
    const auto enIyi = [this](int c) {
        // The best-fit width (or the current width when none was recorded), raised to the amount
        // width, and never below 1. This keeps `toplam` above zero for the divisions below.
        return std::max({1, m_enIyiGenislik.value(c, cxGrid2->columnWidth(c)), m_sayiGenislik.value(c, 0)});
    };
    qint64 toplam = 0, sayilar = 0;
    for (int c : kolonlar) {
        toplam += enIyi(c);
        sayilar += m_sayiGenislik.value(c, 0);
    }
    // In a narrow window the amounts stay whole and the texts give way;
    // otherwise every column widens (or narrows) alike.
    const bool metinlerDaralir = toplam > alan && sayilar < alan;
    int kalan = alan;
    qint64 metinler = 0;
    if (metinlerDaralir) {
        for (int c : kolonlar) {
            if (!m_sayiGenislik.contains(c))
                metinler += enIyi(c);
        }
    }
    for (int i = 0; i < kolonlar.size(); ++i) {
        const int c = kolonlar[i];
        int w = 0;
        if (!metinlerDaralir)
            w = int(enIyi(c) * alan / toplam);
        else if (m_sayiGenislik.contains(c))
            w = m_sayiGenislik.value(c);
        else
            w = int(enIyi(c) * (alan - sayilar) / qMax<qint64>(1, metinler));
        // The last column takes whatever remains, so truncated divisions leave no gap. The
        // remainder can be zero or negative, which is clamped to 1.
        if (i + 1 == kolonlar.size())
            w = kalan;
        cxGrid2->setColumnWidth(c, qMax(w, 1));
        kalan -= cxGrid2->columnWidth(c); // a header minimum may have widened it
    }
}

void Tayrinti_fatura::KapatClick()
{
    close();
}

void Tayrinti_fatura::Button2Click()
{
    // Exports the grid as shown.
    ExcelKaydet(*cxGrid2);
}

} // namespace kolvar
