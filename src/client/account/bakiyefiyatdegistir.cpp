/*
 * Builds the price change dialog: two money boxes for the unit price and the discount percentage,
 * with labels showing the net price and the VAT-inclusive price. A key release in either box
 * recomputes both labels. The values are read back through oku both for display and for the
 * caller, so whatever the caller receives is what the labels were computed from.
 */
#include "bakiyefiyatdegistir.h"

#include "bakiyedegistir.h"

#include <format/numberformat.h>
#include <platform/widgets/parakutusu.h>

#include <QDoubleValidator>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kolvar {

namespace {

constexpr QLatin1StringView kFiyatBicimi{"#,###,##00.00"};

// Drops the locale's group separators and parses with the default locale. For example, where the
// group separator is "." and the decimal sign is ",", the text "1.234,50" reads as 1234.5.
// Unparsable, infinite or NaN text gives 0.
double oku(const ParaKutusu *kutu)
{
    QString metin = kutu->text().trimmed();
    metin.remove(QLocale().groupSeparator());
    bool ok = false;
    const double v = QLocale().toDouble(metin, &ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

} // namespace

Tfiyatdegistir::Tfiyatdegistir(QWidget *owner, double kdvOrani)
    : QDialog(owner, Qt::Tool), m_kdvOrani(kdvOrani)
{
    setObjectName(QStringLiteral("fiyatdegistir"));
    setWindowTitle(QStringLiteral("Fiyat Değiştir"));
    setSizeGripEnabled(true);
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    _fiyat = new ParaKutusu(this);
    _fiyat->setObjectName(QStringLiteral("_fiyat"));
    _fiyat->setAccessibleName(QStringLiteral("Fiyat"));
    _fiyat->setReadOnly(false);
    _iskonto = new ParaKutusu(this);
    _iskonto->setObjectName(QStringLiteral("_iskonto"));
    _iskonto->setAccessibleName(QStringLiteral("İndirim Oranı %"));
    _iskonto->setReadOnly(false);
    // The discount accepts 0 to 100 with two decimals; standard notation rules out exponents.
    auto *yuzde = new QDoubleValidator(0, 100, 2, _iskonto);
    yuzde->setNotation(QDoubleValidator::StandardNotation);
    _iskonto->setValidator(yuzde);
    LBLNET = new QLabel(this);
    LBLNET->setObjectName(QStringLiteral("LBLNET"));
    LABELKDV = new QLabel(this);
    LABELKDV->setObjectName(QStringLiteral("LABELKDV"));
    form->addRow(QStringLiteral("Fiyat:"), _fiyat);
    form->addRow(QStringLiteral("İndirim Oranı %:"), _iskonto);
    form->addRow(QStringLiteral("Net Fiyat:"), LBLNET);
    form->addRow(QStringLiteral("KDV Dahil Fiyat:"), LABELKDV);
    root->addLayout(form);

    DegistirVazgecEkle(this, root, Button1, Button2);
    _fiyat->installEventFilter(this);
    _iskonto->installEventFilter(this);
}

bool Tfiyatdegistir::eventFilter(QObject *watched, QEvent *event)
{
    // Key release comes after the box has taken the keystroke, so the recomputation sees the new
    // text.
    if ((watched == _fiyat || watched == _iskonto) && event->type() == QEvent::KeyRelease)
        NetFiyatHesapla();
    return QDialog::eventFilter(watched, event);
}

double Tfiyatdegistir::fiyat() const
{
    return oku(_fiyat);
}

double Tfiyatdegistir::iskonto() const
{
    return oku(_iskonto);
}

void Tfiyatdegistir::NetFiyatHesapla()
{
    const double f = fiyat();
    const double i = iskonto();
    // Example: price 200, discount 15 and VAT 20 give a net of 170 and a VAT-inclusive price of
    // 204.00. A discount of 0 or less leaves the price unchanged.
    const double net = i > 0 ? f - f * i / 100 : f;
    LBLNET->setText(formatNumber(net, QString(kFiyatBicimi)));
    LABELKDV->setText(formatNumber(IkiHaneYuvarla(net * (1 + m_kdvOrani / 100)), QString(kFiyatBicimi)));
}

} // namespace kolvar
