/*
 * Computes a stock's unit, net and VAT-inclusive price for one account, decides whether a
 * representative's typed price is accepted, and works out one line's amounts. Every money value
 * passes through ParaYuvarla. NetFiyat and KdvDahil are the steps that both StokFiyatiHesapla and
 * SatirHesapla use.
 */
#include "fiyat.h"

#include <format/numberformat.h>

#include <cmath>

namespace kolvar::server {

double ParaYuvarla(double x)
{
    // Infinities give 0 here too, not only NaN.
    if (!std::isfinite(x))
        return 0;
    return IkiHaneYuvarla(x);
}

// Writes a rate with two decimals, then drops trailing zeros and a bare point and uses a decimal
// comma: 12.5 → "12.50" → "12,5", and 10 → "10.00" → "10." → "10".
static QString oranYazisi(double oran)
{
    QString s = QString::number(oran, 'f', 2);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    s.replace(u'.', u',');
    return s;
}

// The rates joined by '+' without percent signs ("10+5"): the client puts
// its own "İndirim: %" before the text. A campaign's single rate keeps its
// sign ("%25"), since it follows the word "Kampanyalı ".
QString IndirimYazisi(const Indirimler &ind)
{
    QString out;
    for (double i : ind) {
        if (!(i > 0))
            continue;
        if (!out.isEmpty())
            out.append(u'+');
        out.append(oranYazisi(i));
    }
    return out;
}

double NetFiyat(double fiyat, const Indirimler &ind)
{
    double net = fiyat;
    // Zero, negative and NaN rates are skipped, and only the product is rounded: 100 with rates 10
    // and 5 gives 100 × 0.9 × 0.95 = 85.5.
    for (double i : ind)
        if (i > 0)
            net *= (1.0 - i / 100.0);
    return ParaYuvarla(net);
}

double KdvDahil(double net, double kdv)
{
    return ParaYuvarla(net * (kdv / 100.0 + 1.0));
}

StokFiyati StokFiyatiHesapla(const StokFiyatGirdisi &stok, const Indirimler &cari)
{
    StokFiyati f;
    f.listeFiyat1 = ParaYuvarla(stok.listeFiyat);
    f.eskiFiyat = f.listeFiyat1;
    if (stok.kampanyaFiyat > 0) {
        f.k = 1;
        f.kampFiyat = ParaYuvarla(stok.kampanyaFiyat);
        f.fiyat = f.kampFiyat;
        f.netFiyat = f.kampFiyat;
        if (f.listeFiyat1 > f.kampFiyat && f.listeFiyat1 > 0) {
            // The saving against the list price, in percent with two decimals: list 200 and
            // campaign 150 give round(0.25 × 10000) / 100 = 25, shown as "%25". The ind rates stay
            // all zero on this path.
            f.indirim = std::round((1.0 - f.kampFiyat / f.listeFiyat1) * 10000.0) / 100.0;
            f.indirimYazi = u'%' + oranYazisi(f.indirim);
        }
    } else {
        f.fiyat = f.listeFiyat1;
        for (int i = 0; i < 4; ++i)
            f.ind[i] = cari[i] > 0 ? std::min(cari[i], 100.0) : 0.0;
        f.netFiyat = NetFiyat(f.fiyat, f.ind);
        f.indirimYazi = IndirimYazisi(f.ind);
        if (f.fiyat > 0)
            f.indirim = std::round((1.0 - f.netFiyat / f.fiyat) * 10000.0) / 100.0;
    }
    f.kdvDahil = KdvDahil(f.netFiyat, stok.kdv);
    return f;
}

std::optional<double> TemsilciFiyatiKabul(double yazilan, const StokFiyati &stok)
{
    if (!std::isfinite(yazilan))
        return std::nullopt;
    const double fiyat = ParaYuvarla(yazilan);
    // The stock's own price is taken even when it is 0 or below netFiyat. With fiyat 100 and
    // netFiyat 85.5, a typed 90 is taken and 80 is refused.
    if (fiyat == stok.fiyat)
        return fiyat;
    if (!(fiyat > 0) || fiyat < stok.netFiyat)
        return std::nullopt;
    return fiyat;
}

SatirTutari SatirHesapla(double miktar, double birimFiyat, const Indirimler &ind, double kdv)
{
    SatirTutari s;
    s.birimFiyat = ParaYuvarla(birimFiyat);
    s.netBirimFiyat = NetFiyat(s.birimFiyat, ind);
    // Each amount is rounded on its own from parts that are already rounded: 3 × 10 with a 10%
    // rate and kdv 20 gives tutar 30, netTutar 27, indirimTutar 3, vergiTutari 5.4 and kdvliTutar
    // 32.4.
    s.tutar = ParaYuvarla(miktar * s.birimFiyat);
    s.netTutar = ParaYuvarla(miktar * s.netBirimFiyat);
    s.indirimTutar = ParaYuvarla(s.tutar - s.netTutar);
    s.vergiTutari = ParaYuvarla(s.netTutar * kdv / 100.0);
    s.kdvliTutar = ParaYuvarla(s.netTutar + s.vergiTutari);
    return s;
}

} // namespace kolvar::server
