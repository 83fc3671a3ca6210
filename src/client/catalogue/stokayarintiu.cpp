/*
 * Quantity dialog for adding a stock to the basket. It lays out read-only value labels, money
 * boxes and a spin box. The amount geneltutar is the rounded product of a price and the quantity:
 * from kdvlifiyat when the dialog opens, and from the kdvdahiltutar box whenever the quantity text
 * changes or a key is released in a money box. Enter in the quantity confirms, and the
 * confirmation keeps the quantity text, which Miktar parses after the dialog closes.
 */
#include "stokayarintiu.h"

#include <format/numberformat.h>

#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace kolvar {

namespace {

QLabel *etiket(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QLabel *deger(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Value labels wrap, so a long description breaks onto further lines instead of widening the
    // form.
    l->setWordWrap(true);
    return l;
}

ParaKutusu *paraKutusu(const char *name, QWidget *parent)
{
    auto *k = new ParaKutusu(parent);
    k->setObjectName(QLatin1String(name));
    k->setMinimumWidth(140);
    return k;
}

bool enterMi(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

Tstokayarinti::Tstokayarinti(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("stokayarinti"));
    setWindowTitle(QStringLiteral("Sepete Ekle"));
    setModal(true);

    Image1 = new ResimKutusu(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setMinimumSize(320, 260);

    barkod = deger("barkod", this);
    adi = deger("adi", this);
    finishkod = deger("finishkod", this);
    marka = deger("marka", this);
    model = deger("model", this);

    adet = new QSpinBox(this);
    adet->setObjectName(QStringLiteral("adet"));
    // Miktar checks the confirmed text against this same range.
    adet->setRange(kEnAzAdet, kEnCokAdet);
    adet->setValue(1);
    adet->setAlignment(Qt::AlignRight);

    Label2 = etiket(QStringLiteral("Fiyat:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    birimfiyat = paraKutusu("birimfiyat", this);
    indirimoran = etiket(QStringLiteral("İndirim:"), this);
    indirimoran->setObjectName(QStringLiteral("indirimoran"));
    indtutar = paraKutusu("indtutar", this);
    kdvdahiltutar = paraKutusu("kdvdahiltutar", this);
    geneltutar = paraKutusu("geneltutar", this);

    ParcaliTus1 = new QPushButton(QStringLiteral("Sipariş ekle"), this);
    ParcaliTus1->setObjectName(QStringLiteral("ParcaliTus1"));
    ParcaliTus2 = new QPushButton(QStringLiteral("Vazgeç"), this);
    ParcaliTus2->setObjectName(QStringLiteral("ParcaliTus2"));
    // Enter does what each box says, never "press the default button".
    for (QPushButton *b : {ParcaliTus1, ParcaliTus2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumHeight(34);
    }

    auto *form = new QGridLayout;
    form->setHorizontalSpacing(8);
    int row = 0;
    // Each call fills the next row. For a field that is not a QLabel, the caption becomes its
    // buddy and gives it an accessible name; value labels skip this.
    const auto satir = [&](QLabel *label, QWidget *field) {
        form->addWidget(label, row, 0);
        form->addWidget(field, row, 1);
        if (!qobject_cast<QLabel *>(field)) {
            label->setBuddy(field);
            field->setAccessibleName(label->text());
        }
        ++row;
    };
    satir(etiket(QStringLiteral("Barkod:"), this), barkod);
    satir(etiket(QStringLiteral("Açıklama:"), this), adi);
    satir(etiket(QStringLiteral("Finish Kod:"), this), finishkod);
    satir(etiket(QStringLiteral("Marka:"), this), marka);
    satir(etiket(QStringLiteral("Model:"), this), model);
    // An empty 8 px row separates the codes from the prices and uses up one row number.
    form->setRowMinimumHeight(row++, 8);
    satir(Label2, birimfiyat);
    satir(indirimoran, indtutar);
    satir(etiket(QStringLiteral("KDV Dahil:"), this), kdvdahiltutar);
    satir(etiket(QStringLiteral("Adet:"), this), adet);
    satir(etiket(QStringLiteral("Tutar:"), this), geneltutar);
    form->setColumnStretch(1, 1);
    form->setColumnMinimumWidth(1, 220);

    auto *ust = new QHBoxLayout;
    ust->addWidget(Image1, 1);
    ust->addLayout(form);

    auto *tuslar = new QHBoxLayout;
    tuslar->addStretch(1);
    tuslar->addWidget(ParcaliTus1);
    tuslar->addWidget(ParcaliTus2);

    auto *kok = new QVBoxLayout(this);
    kok->addLayout(ust, 1);
    kok->addLayout(tuslar);

    // textChanged fires on every edit, including typing, so the amount follows each keystroke.
    connect(adet, &QSpinBox::textChanged, this, &Tstokayarinti::adetChange);
    connect(ParcaliTus1, &QPushButton::clicked, this, &Tstokayarinti::ParcaliTus1Click);
    connect(ParcaliTus2, &QPushButton::clicked, this, &Tstokayarinti::ParcaliTus2Click);
    adet->installEventFilter(this);
    // Keys reach the spin box's inner line edit, so it is filtered too; eventFilter treats a child
    // of adet as the quantity box.
    for (QLineEdit *e : adet->findChildren<QLineEdit *>())
        e->installEventFilter(this);
    for (ParaKutusu *k : {birimfiyat, indtutar, kdvdahiltutar, geneltutar})
        k->installEventFilter(this);
    setTabOrder(adet, ParcaliTus1);
    setTabOrder(ParcaliTus1, ParcaliTus2);
}

Tstokayarinti::~Tstokayarinti() = default;

double Tstokayarinti::Miktar() const
{
    // The text kept at confirmation is parsed, not the box's current value. "12" gives 12; "0" or
    // "2.5" throws.
    const QString text = m_onaylananAdet;
    bool ok = false;
    const double miktar = QLocale().toDouble(text, &ok);
    if (!ok || miktar != std::floor(miktar) || miktar < adet->minimum() || miktar > adet->maximum())
        throw MiktarHatasi(QStringLiteral("'%1' geçerli bir miktar değil").arg(text).toStdString());
    return miktar;
}

double Tstokayarinti::hesapMiktari() const
{
    bool ok = false;
    // An unreadable quantity counts as 1, so the amount never fails.
    const double miktar = QLocale().toDouble(adet->cleanText(), &ok);
    return ok ? miktar : 1.0;
}

void Tstokayarinti::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

bool Tstokayarinti::event(QEvent *event)
{
    // Each activation selects the quantity before the event is handled as usual.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

bool Tstokayarinti::eventFilter(QObject *watched, QEvent *event)
{
    // An event counts as coming from the quantity box when it reaches the spin box itself or its
    // inner line edit.
    const bool adetten = watched == adet || watched->parent() == adet;
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter in the quantity confirms and is consumed; other keys return false and are handled
        // as usual.
        if (adetten)
            return adetKeyDown(key);
        // Enter in the unit price is consumed and does nothing; other keys pass on.
        if (watched == birimfiyat)
            return birimfiyatKeyDown(key);
    } else if (event->type() == QEvent::KeyRelease && !adetten) {
        birimfiyatKeyUp();
    }
    return QDialog::eventFilter(watched, event);
}

void Tstokayarinti::FormShow()
{
    // The first amount comes from the kept price, not from the box: for a
    // new stock off campaign the box holds the client's own figure.
    geneltutar->setValue(IkiHaneYuvarla(hesapMiktari() * kdvlifiyat));
    // For example, 3 × 12.50 gives 37.50, rounded to two decimals by IkiHaneYuvarla.
    adet->setFocus();
}

void Tstokayarinti::FormActivate()
{
    // Selecting all the text lets typing replace the quantity at once.
    adet->selectAll();
}

void Tstokayarinti::adetChange()
{
    tutarHesapla();
}

bool Tstokayarinti::adetKeyDown(QKeyEvent *key)
{
    if (!enterMi(key))
        return false;
    ParcaliTus1Click();
    return true;
}

bool Tstokayarinti::birimfiyatKeyDown(QKeyEvent *key)
{
    return enterMi(key);
}

void Tstokayarinti::birimfiyatKeyUp()
{
    tutarHesapla();
}

void Tstokayarinti::tutarHesapla()
{
    // The box is used rather than kdvlifiyat, so an edited VAT-inclusive price counts: 4 × 9.99
    // gives 39.96.
    geneltutar->setValue(IkiHaneYuvarla(kdvdahiltutar->value() * hesapMiktari()));
}

void Tstokayarinti::ParcaliTus1Click()
{
    // Kept before closing: losing the focus puts the last valid number back
    // into the box.
    m_onaylananAdet = adet->cleanText();
    accept();
}

void Tstokayarinti::ParcaliTus2Click()
{
    // Rejecting leaves m_onaylananAdet unset by this showing.
    reject();
}

} // namespace kolvar
