#include "siparisayrintiortak.h"

#include <format/numberformat.h>
#include <platform/clientdataset.h>

#include <QApplication>

namespace kolvar {

namespace {

constexpr double kKdvCarpani = 1.18;
constexpr QLatin1StringView kGenelToplamBicimi{"#,###,##00.00"};

} // namespace

SiparisToplamlari SiparisToplamlariHesapla(const ClientDataSet &satirlar)
{
    SiparisToplamlari t;
    if (!satirlar.isActive())
        return t;
    const int tutar = satirlar.fieldIndex(u"TUTAR");
    const int indirim = satirlar.fieldIndex(u"INDIRIMTUTAR");
    // Read row by row without moving the cursor: the grid's focus stays.
    for (int r = 0; r < satirlar.recordCount(); ++r) {
        t.toplam = IkiHaneYuvarla(t.toplam + (tutar < 0 ? 0.0 : satirlar.value(r, tutar).toDouble()));
        t.indirim = IkiHaneYuvarla(t.indirim + (indirim < 0 ? 0.0 : satirlar.value(r, indirim).toDouble()));
    }
    t.net = IkiHaneYuvarla(t.toplam - t.indirim);
    t.vergi = IkiHaneYuvarla(t.net * kKdvCarpani) - t.net;
    t.genel = IkiHaneYuvarla(t.net + t.vergi);
    return t;
}

QString TutarYazisi(double tutar)
{
    return formatNumber(tutar, QString(kAmountFormat));
}

QString GenelToplamYazisi(double tutar)
{
    return formatNumber(tutar, QString(kGenelToplamBicimi));
}

MesgulImlec::MesgulImlec()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

MesgulImlec::~MesgulImlec()
{
    QApplication::restoreOverrideCursor();
}

} // namespace kolvar
