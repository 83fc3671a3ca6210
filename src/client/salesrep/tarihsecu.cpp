/*
 * Builds a small tool dialog with two date pickers and a Seç button that accepts it. The caller
 * reads the pickers' dates after exec returns Accepted. Both pickers start at today, and
 * ikinciyiGizle hides the second row for reports that need one date.
 */
#include "tarihsecu.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace kolvar {

Ttarihsec::Ttarihsec(QWidget *owner) : QDialog(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("tarihsec"));
    setWindowTitle(QStringLiteral("Tarih Seç"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(13);
    f.setBold(true);
    setFont(f);
    auto *grid = new QGridLayout(this);
    const auto satir = [&](int r, const char *etiket, const char *secici, QLabel *&l, QDateEdit *&d) {
        // Both rows read "Tarih 1:"; the pickers' accessible names tell them apart.
        l = new QLabel(QStringLiteral("Tarih 1:"), this);
        l->setObjectName(QLatin1String(etiket));
        d = new QDateEdit(this);
        d->setObjectName(QLatin1String(secici));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setAccessibleName(r == 0 ? QStringLiteral("Tarih 1") : QStringLiteral("Tarih 2"));
        l->setBuddy(d);
        grid->addWidget(l, r, 0);
        grid->addWidget(d, r, 1);
    };
    satir(0, "Label1", "DateTimePicker1", Label1, DateTimePicker1);
    satir(1, "Label2", "DateTimePicker2", Label2, DateTimePicker2);
    Button1 = new QPushButton(QStringLiteral("Seç"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // As the default button, Seç is the one Enter presses while a picker has focus.
    Button1->setDefault(true);
    grid->addWidget(Button1, 2, 0, 1, 2, Qt::AlignHCenter);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    FormCreate();
}

void Ttarihsec::FormCreate()
{
    const QDate bugun = QDate::currentDate();
    // Both pickers start at today, so a caller that never touches them gets a one-day range of
    // today.
    DateTimePicker1->setDate(bugun);
    DateTimePicker2->setDate(bugun);
}

void Ttarihsec::ikinciyiGizle()
{
    // The row is only hidden: DateTimePicker2 still holds its date, and Tseccari::tarihSor copies
    // the first date into the second in this case.
    Label2->hide();
    DateTimePicker2->hide();
}

} // namespace kolvar
