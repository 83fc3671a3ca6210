#include "ekstrehesabi.h"

#include <format/numberformat.h>
#include <platform/clientdataset.h>

#include <QScopeGuard>

namespace kolvar {

EvrakTuru EvrakTuruBul(const QString &turAdi)
{
    if (turAdi == u"Tediye" || turAdi == u"Tahsilat")
        return EvrakTuru::Tahsilat;
    if (turAdi.contains(u"Fatura"))
        return EvrakTuru::Fatura;
    return EvrakTuru::Yok;
}

void BakiyeHesapla(ClientDataSet &ekstre)
{
    if (!ekstre.isActive())
        return;
    ekstre.disableControls();
    const auto bitti = qScopeGuard([&ekstre] {
        ekstre.first();
        ekstre.enableControls();
    });
    double bakiye = 0;
    for (ekstre.first(); !ekstre.eof(); ekstre.next()) {
        ekstre.edit();
        bakiye = IkiHaneYuvarla(
            bakiye + (ekstre.fieldValue(u"BORC").toDouble() - ekstre.fieldValue(u"ALACAK").toDouble()));
        ekstre.setFieldValue(u"BAKIYE", bakiye);
        ekstre.setFieldValue(u"D", bakiye > 0   ? QStringLiteral("B")
                                   : bakiye < 0 ? QStringLiteral("A")
                                                : QStringLiteral(" "));
        ekstre.post();
    }
}

} // namespace kolvar
