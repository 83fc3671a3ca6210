#pragma once

// What the order detail, order balances and all-orders windows share: the
// totals rule of an order's lines, the busy cursor of a call made on the UI
// thread, and the plain (single-attempt) call of the windows that work over
// a connection handed to them.

#include <platform/widgets/mesgulimlec.h>
#include <server/cagrisonucu.h>

#include <QString>

namespace kolvar {

class ClientDataSet;

// Totals of order lines: gross, discount, net, VAT and grand total.
struct SiparisToplamlari {
    double toplam = 0;
    double indirim = 0;
    double net = 0;
    double vergi = 0;
    double genel = 0;
};

// Every line counts. The gross and discount sums are rounded to two
// decimals after every line (three lines of 0.333 make 0.99); the VAT is the
// sum of the lines' own VAT amounts, each rounded first, as the basket and
// the server add them up, so an order shows one grand total everywhere. A
// closed dataset gives zeros.
SiparisToplamlari SiparisToplamlariHesapla(const ClientDataSet &satirlar);

// The five amounts as the "Tutar" group shows them: "#,###,##0.00", the
// grand total with at least two integer digits ("05,90").
QString TutarYazisi(double tutar);
QString GenelToplamYazisi(double tutar);

// Opens `baglanti` once (no retries), runs `work` with a proxy and closes it
// again. A connection that cannot be opened is reported with the standard
// text; a refused call with the server's text. UI thread.
template <typename T, typename Work> CagriSonucu<T> DuzCagir(DSConnection &baglanti, Work &&work)
{
    const MesgulImlec imlec;
    const auto kapat = qScopeGuard([&baglanti] { baglanti.close(); });
    try {
        baglanti.close();
        baglanti.open();
    } catch (const ConnectionError &) {
        reportError(kBaglantiKurulamiyor);
        return {};
    }
    CagriSonucu<T> r = detail::cagriYap<T>(baglanti, work);
    if (r.baglantiYok())
        reportError(kBaglantiKurulamiyor);
    else
        sonucuBildir(r);
    return r;
}

} // namespace kolvar
