#pragma once

// The outcome of one remote call made by a window's background step:
//
//     Async([bagc = bagc.clone().release()] {
//         return Cagir<Table>(*bagc, Bildir::Hayir,
//                             [](TServerMethods1Client &p) { return p.YenilerVer2(0); });
//     })->Await(this, [this](CagriSonucu<Table> r) {
//         if (r.tamam()) m_yeni->assignData(std::move(r.deger));
//     });
//
// Only the two expected failures are turned into an outcome: the connection
// could not be made or broke (ConnectionError), or the server refused the
// call with its own text (ServerError). Anything else is a programming error
// and goes on to the caller (the background machinery reports it).

#include <platform/async/background.h>
#include <server/baglanti.h>

#include <QScopeGuard>
#include <QString>

#include <type_traits>
#include <utility>

namespace kolvar {

enum class CagriDurumu { Tamam, BaglantiYok, Reddedildi };

template <typename T> struct CagriSonucu {
    CagriDurumu durum = CagriDurumu::BaglantiYok;
    QString mesaj; // the server's text when refused
    T deger{};

    bool tamam() const { return durum == CagriDurumu::Tamam; }
    bool baglantiYok() const { return durum == CagriDurumu::BaglantiYok; }
    bool reddedildi() const { return durum == CagriDurumu::Reddedildi; }
};

template <> struct CagriSonucu<void> {
    CagriDurumu durum = CagriDurumu::BaglantiYok;
    QString mesaj;

    bool tamam() const { return durum == CagriDurumu::Tamam; }
    bool baglantiYok() const { return durum == CagriDurumu::BaglantiYok; }
    bool reddedildi() const { return durum == CagriDurumu::Reddedildi; }
};

// Tells the user why a call did not go through: a refused call's text goes
// to the error report (a failed connection was shown already when asked
// for). True when the call was done.
template <typename T> bool sonucuBildir(const CagriSonucu<T> &sonuc)
{
    if (sonuc.reddedildi())
        reportError(sonuc.mesaj);
    return sonuc.tamam();
}

namespace detail {

template <typename T, typename Work> CagriSonucu<T> cagriYap(DSConnection &baglanti, Work &work)
{
    CagriSonucu<T> sonuc;
    try {
        TServerMethods1Client proxy(&baglanti);
        if constexpr (std::is_void_v<T>)
            work(proxy);
        else
            sonuc.deger = T(work(proxy)); // a copy: the proxy owns what it returned
        sonuc.durum = CagriDurumu::Tamam;
    } catch (const ServerError &e) {
        sonuc.durum = CagriDurumu::Reddedildi;
        sonuc.mesaj = e.message();
    } catch (const ConnectionError &) {
        sonuc.durum = CagriDurumu::BaglantiYok;
    }
    return sonuc;
}

} // namespace detail

// On a private copy of `bagc` (safe on a worker): opens it with the retries of
// BaglantiKur, runs `work` with a proxy, closes the copy.
template <typename T, typename Work>
CagriSonucu<T> Cagir(const DSConnection &bagc, Bildir bildir, Work &&work)
{
    const std::unique_ptr<DSConnection> kopya = bagc.clone();
    if (!BaglantiKur(kopya.get(), bildir))
        return {};
    return detail::cagriYap<T>(*kopya, work);
}

// On `bagc` itself, for short calls on the UI thread; `bagc` is closed again
// afterwards, as a connection is never kept open between uses.
template <typename T, typename Work>
CagriSonucu<T> BaglantiylaCagir(DSConnection &bagc, Bildir bildir, Work &&work)
{
    if (!BaglantiKur(&bagc, bildir))
        return {};
    const auto kapat = qScopeGuard([&bagc] { bagc.close(); });
    return detail::cagriYap<T>(bagc, work);
}

} // namespace kolvar
