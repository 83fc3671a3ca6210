/*
 * Lays out the footer panel of order windows in one row: a form of read-only labels, two read-only
 * note boxes, a right-aligned totals grid and a button column. toplamlariYaz fills the totals from
 * computed sums. dipYaz fills the texts from the server's footer and adds the seller's note to the
 * taker's when asked. No signal of the two buttons is connected here.
 */
#include "siparisayrintidip.h"

#include "siparisayrintiortak.h"

#include <transfer/baglantiu.h>

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kolvar {

namespace {

QLabel *etiket(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    // The text can be selected and copied but not edited.
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QPlainTextEdit *not_(QWidget *parent, const char *name, const QString &baslik)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    // The box is named for accessibility with its group's title.
    m->setAccessibleName(baslik);
    m->setReadOnly(true);
    return m;
}

} // namespace

SiparisDipPaneli::SiparisDipPaneli(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SiparisDipPaneli"));
    auto *satir = new QHBoxLayout(this);
    satir->setContentsMargins(4, 4, 4, 4);

    auto *bilgi = new QGroupBox(QStringLiteral("Sipariş Bilgileri"), this);
    auto *form = new QFormLayout(bilgi);
    _sipdurun = etiket(bilgi, "_sipdurun");
    _teslimcinsi = etiket(bilgi, "_teslimcinsi");
    _kargocinsi = etiket(bilgi, "_kargocinsi");
    _kargo = etiket(bilgi, "_kargo");
    _veren = etiket(bilgi, "_veren");
    form->addRow(QStringLiteral("Sipariş Durumu:"), _sipdurun);
    form->addRow(QStringLiteral("Teslim Cinsi:"), _teslimcinsi);
    form->addRow(QStringLiteral("Kargo Cinsi:"), _kargocinsi);
    form->addRow(QStringLiteral("Kargo:"), _kargo);
    form->addRow(QStringLiteral("Veren:"), _veren);
    satir->addWidget(bilgi, 2);

    // The information group and each note group get stretch 2 and the totals 1, e.g. 2+2+2+1 = 7,
    // so the totals take a seventh of the stretched width.
    const auto notGrubu = [&](const QString &baslik, QPlainTextEdit *&memo, const char *name) {
        auto *g = new QGroupBox(baslik, this);
        auto *l = new QVBoxLayout(g);
        // memo refers to the member pointer itself, so this sets the panel's field.
        memo = not_(g, name, baslik);
        l->addWidget(memo);
        satir->addWidget(g, 2);
    };
    notGrubu(QStringLiteral("Mesajınız:"), _sizin, "_sizin");
    notGrubu(QStringLiteral("Siparişi Alanın Notu:"), _kolvar, "_kolvar");

    auto *tutar = new QGroupBox(QStringLiteral("Tutar"), this);
    auto *izgara = new QGridLayout(tutar);
    izgara->setVerticalSpacing(2);
    const auto deger = [&](int r, const QString &baslik, const char *name) {
        // Each amount reads 0,00 until toplamlariYaz runs; the minimum width keeps room for large
        // amounts.
        auto *l = new QLabel(QStringLiteral("0,00"), tutar);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(110);
        // The caption goes in column 0 and the value in column 1 of row r.
        izgara->addWidget(new QLabel(baslik, tutar), r, 0);
        izgara->addWidget(l, r, 1);
        return l;
    };
    aratoplaml = deger(0, QStringLiteral("Toplam:"), "aratoplaml");
    indiriml = deger(1, QStringLiteral("İndirim Toplam:"), "indiriml");
    nettutarl = deger(2, QStringLiteral("Ara Toplam:"), "nettutarl");
    vergil = deger(3, QStringLiteral("Vergi:"), "vergil");
    geneltoplaml = deger(4, QStringLiteral("Genel Toplam:"), "geneltoplaml");
    // Only the grand total is bold.
    QFont kalin = geneltoplaml->font();
    kalin.setBold(true);
    geneltoplaml->setFont(kalin);
    satir->addWidget(tutar, 1);

    auto *dugmeler = new QVBoxLayout;
    Button2 = new QPushButton(QStringLiteral("Excel Kaydet"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button1 = new QPushButton(QStringLiteral("Kapat"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    dugmeler->addStretch(1);
    dugmeler->addWidget(Button2);
    dugmeler->addWidget(Button1);
    satir->addLayout(dugmeler);
}

void SiparisDipPaneli::toplamlariYaz(const SiparisToplamlari &t)
{
    aratoplaml->setText(TutarYazisi(t.toplam));
    indiriml->setText(TutarYazisi(t.indirim));
    vergil->setText(TutarYazisi(t.vergi));
    nettutarl->setText(TutarYazisi(t.net));
    // The grand total uses its own formatter, unlike the other four amounts.
    geneltoplaml->setText(GenelToplamYazisi(t.genel));
}

void SiparisDipPaneli::dipYaz(const TSiparisDipAyrinti &dip, bool saticiNotu)
{
    _sipdurun->setText(dip.Durumu());
    _teslimcinsi->setText(dip.TeslimCinsi());
    _kargocinsi->setText(dip.KargoCinsi());
    _kargo->setText(dip.Kargo());
    _veren->setText(dip.Veren());
    _sizin->setPlainText(dip.SizinMesaj());
    // The seller's note goes under the taker's lines, as lines of their own.
    QString kolvar = dip.KolvarMesaj();
    // A seller note of only whitespace adds nothing. A taker note without a final newline gets
    // one, so "abc" with a seller note "x" gives four lines: abc, 22 dashes, Satıcı Notu:, x. An
    // empty taker note starts with the dashes.
    if (saticiNotu && !dip.SaticiNotu().trimmed().isEmpty()) {
        if (!kolvar.isEmpty() && !kolvar.endsWith(QLatin1Char('\n')))
            kolvar += QLatin1Char('\n');
        kolvar += QString(22, QLatin1Char('-')) + QStringLiteral("\nSatıcı Notu:\n") + dip.SaticiNotu();
    }
    _kolvar->setPlainText(kolvar);
}

} // namespace kolvar
