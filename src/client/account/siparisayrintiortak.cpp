/*
 * Computes the totals of one order's lines from a client dataset and turns amounts into display
 * text. The totals walk the rows by index and round each running sum to two decimals as they go.
 * The two text helpers differ only in the pattern they pass to formatNumber.
 */
#include "siparisayrintiortak.h"

#include <format/numberformat.h>
#include <platform/clientdataset.h>

namespace kolvar {

namespace {

constexpr QLatin1StringView kGenelToplamBicimi{"#,###,##00.00"};

} // namespace

SiparisToplamlari SiparisToplamlariHesapla(const ClientDataSet &satirlar)
{
    SiparisToplamlari t;
    if (!satirlar.isActive())
        return t;
    // A column the dataset lacks gives an index below zero, and that column then adds 0 on every
    // row.
    const int tutar = satirlar.fieldIndex(u"TUTAR");
    const int indirim = satirlar.fieldIndex(u"INDIRIMTUTAR");
    const int vergi = satirlar.fieldIndex(u"VERGITUTARI");
    // Read row by row without moving the cursor: the grid's focus stays.
    for (int r = 0; r < satirlar.recordCount(); ++r) {
        t.toplam = IkiHaneYuvarla(t.toplam + (tutar < 0 ? 0.0 : satirlar.value(r, tutar).toDouble()));
        t.indirim = IkiHaneYuvarla(t.indirim + (indirim < 0 ? 0.0 : satirlar.value(r, indirim).toDouble()));
        t.vergi =
            IkiHaneYuvarla(t.vergi + IkiHaneYuvarla(vergi < 0 ? 0.0 : satirlar.value(r, vergi).toDouble()));
    }
    // Net and grand total are built from sums that are already rounded. For example, toplam
    // 100.00, indirim 10.00 and vergi 18.00 give net 90.00 and genel 108.00.
    t.net = IkiHaneYuvarla(t.toplam - t.indirim);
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

} // namespace kolvar
