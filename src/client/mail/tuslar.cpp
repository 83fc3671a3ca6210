/*
 * Creates both buttons as children of `pencere`, returns them through the out-parameters and
 * returns a new row layout that the caller must place.
 */
#include "tuslar.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace kolvar {

QHBoxLayout *GonderKapatSatiri(QWidget *pencere, QPushButton **gonder, QPushButton **kapat)
{
    auto *satir = new QHBoxLayout;
    *gonder = new QPushButton(QStringLiteral("Gönder"), pencere);
    (*gonder)->setObjectName(QStringLiteral("Button2"));
    *kapat = new QPushButton(QStringLiteral("Kapat"), pencere);
    (*kapat)->setObjectName(QStringLiteral("Button1"));
    for (QPushButton *t : {*gonder, *kapat})
        t->setAutoDefault(false);
    satir->addWidget(*gonder);
    // The stretch takes all spare width, so "Kapat" sits at the far edge.
    satir->addStretch(1);
    satir->addWidget(*kapat);
    return satir;
}

} // namespace kolvar
