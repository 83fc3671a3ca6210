/*
 * Builds the balance change dialog: labels that the caller fills, a quantity spin box for the new
 * balance, and the shared Değiştir/Vazgeç buttons. Enter in the spin box accepts the dialog
 * through the event filter instead of through a default button. The caller reads `adet` once exec
 * returns Accepted.
 */
#include "bakiyedegistir.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kolvar {

// The buttons are returned through the reference parameters, so the dialog's own members point at
// them. They only accept or reject, and the caller acts on exec's result.
void DegistirVazgecEkle(QDialog *dialog, QBoxLayout *root, QPushButton *&degistir, QPushButton *&vazgec)
{
    auto *dugmeler = new QHBoxLayout;
    degistir = new QPushButton(QStringLiteral("Değiştir"), dialog);
    degistir->setObjectName(QStringLiteral("Button1"));
    vazgec = new QPushButton(QStringLiteral("Vazgeç"), dialog);
    vazgec->setObjectName(QStringLiteral("Button2"));
    dugmeler->addStretch(1);
    dugmeler->addWidget(degistir);
    dugmeler->addWidget(vazgec);
    root->addLayout(dugmeler);
    QObject::connect(degistir, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(vazgec, &QPushButton::clicked, dialog, &QDialog::reject);
}

Tbakiyedegistir::Tbakiyedegistir(QWidget *owner) : QDialog(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("bakiyedegistir"));
    setWindowTitle(QStringLiteral("Bakiye Değiştir"));
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // Adds a captioned row and returns its value label for the caller to fill.
    const auto deger = [&](const QString &baslik, const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        form->addRow(baslik, l);
        return l;
    };
    barkod = deger(QStringLiteral("Barkod:"), "barkod");
    adi = deger(QStringLiteral("Açıklama:"), "adi");
    finishkod = deger(QStringLiteral("Finish Kod:"), "finishkod");
    marka = deger(QStringLiteral("Marka:"), "marka");
    model = deger(QStringLiteral("Model:"), "model");
    alinansiparis = deger(QStringLiteral("Alınan sipariş:"), "alinansiparis");
    teslimedilen = deger(QStringLiteral("Teslim Edilen:"), "teslimedilen");
    elimizde = deger(QStringLiteral("Elimizde:"), "elimizde");
    eskibakiye = deger(QStringLiteral("Eski bakiye:"), "eskibakiye");
    adet = new QSpinBox(this);
    adet->setObjectName(QStringLiteral("adet"));
    adet->setAccessibleName(QStringLiteral("Yeni bakiye"));
    // The spin box holds only 1 to 1000, so any typed value outside that range is not taken.
    adet->setRange(1, 1000);
    adet->setValue(1);
    // The spin box's key presses go through eventFilter first, so Enter can be caught there.
    adet->installEventFilter(this);
    form->addRow(QStringLiteral("Yeni bakiye:"), adet);
    root->addLayout(form);

    DegistirVazgecEkle(this, root, Button1, Button2);
    // Enter belongs to the quantity box (below), not to a default button.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    adet->setFocus();
}

bool Tbakiyedegistir::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == adet && event->type() == QEvent::KeyPress) {
        const auto *tus = static_cast<QKeyEvent *>(event);
        if (tus->key() == Qt::Key_Return || tus->key() == Qt::Key_Enter) {
            // The value as typed, even before the box has taken it.
            adet->interpretText();
            if (adet->value() > 0)
                accept();
            // Enter is consumed even when the dialog is not accepted, so it never reaches the spin
            // box or a button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kolvar
