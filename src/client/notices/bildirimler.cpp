/*
 * Turns each start-time notice into a routine that BildirimAdimi::cagir runs on the worker. Each
 * routine hops to the UI thread for fresh connection and session copies, makes one server call on
 * the worker, then hops back to hand the result to an `...Uygula` method. The QPointer in
 * BildirimAdimi is checked on both hops, so a Bildirimler destroyed mid-job turns the rest into
 * no-ops. The banners carry a server-announced length that is checked against the bytes received
 * before a picture is applied.
 */
#include "bildirimler.h"

#include <format/numberformat.h>
#include <platform/async/background.h>
#include <platform/widgets/gifoynatici.h>
#include <platform/widgets/kayanserit.h>
#include <server/baglanti.h>
#include <server/cagrisonucu.h>
#include <transfer/baglantiu.h>

#include <QImage>
#include <QLabel>
#include <QThread>

#include <utility>

namespace kolvar {

namespace {

// A bottom picture this short cannot be a bitmap.
constexpr int kEnKisaBmp = 11;

// The picture bytes together with the length the server announced through its out-parameter.
struct Banner {
    QByteArray bytes;
    qint64 size = 0;
};

} // namespace

// One routine on the worker: the connection copy and the session record are
// taken on the UI thread, the call made on the copy, the result applied on
// the UI thread. A window gone meanwhile ends it quietly.
struct BildirimAdimi {
    // Becomes null once the Bildirimler is destroyed; every hop to the UI thread tests it.
    QPointer<Bildirimler> self;

    // T is the call's result type. `work` runs on the worker with the client and the session copy;
    // `apply` runs on the UI thread with the moved result.
    template <typename T, typename Work, typename Apply> void cagir(Work work, Apply apply) const
    {
        std::shared_ptr<const DSConnection> bagc;
        std::shared_ptr<TSonucBilgisi> bilgi;
        // The worker waits here, which is what lets the lambda fill `bagc` and `bilgi` through
        // references to these locals.
        RunOnUiThread([&] {
            if (!self)
                return;
            bagc = self->m_oturum.kopya();
            bilgi = self->m_oturum.bilgiKopyasi();
        });
        // `bagc` is still null when the window was gone at the first hop.
        if (!bagc)
            return;
        CagriSonucu<T> r =
            Cagir<T>(*bagc, Bildir::Evet, [&](TServerMethods1Client &p) { return work(p, *bilgi); });
        if (!r.tamam())
            return; // the connection report was shown; a refusal is not the user's concern here
        // `self` is tested again, because the window may be destroyed during the server call.
        RunOnUiThread([&] {
            if (self)
                apply(*self, std::move(r.deger));
        });
    }
};

Bildirimler::Bildirimler(const Oturum &oturum, BildirimAlanlari alanlar, QObject *parent)
    : QObject(parent), m_oturum(oturum), m_alanlar(std::move(alanlar))
{}

std::vector<std::function<void()>> Bildirimler::baslangicAdimlari()
{
    // `adim` holds only a QPointer and is copied into each routine, so a routine never keeps the
    // Bildirimler alive.
    const BildirimAdimi adim{this};
    // Adapts a client method that returns bytes and writes the announced length into its argument
    // into a `work` callable producing a Banner.
    const auto banner = [](const QByteArray &(TServerMethods1Client::*yontem)(qint64 &)) {
        return [yontem](TServerMethods1Client &p, const TSonucBilgisi &) {
            Banner b;
            b.bytes = (p.*yontem)(b.size);
            return b;
        };
    };
    // A stream whose length is not the one announced was cut or padded: dropped.
    const auto tamsa = [](const Banner &b) { return b.size > 0 && b.bytes.size() == b.size; };
    // The vector's order is the run order the header documents.
    return {
        // KayanYaziAl
        [adim] {
            adim.cagir<QString>(
                [](TServerMethods1Client &p, const TSonucBilgisi &) { return p.KayanYaziGetir(); },
                [](Bildirimler &b, QString metin) { b.kayanYaziUygula(metin); });
        },
        // BannerREsimAl: the built-in picture stays unless a whole one came.
        [adim, banner, tamsa] {
            adim.cagir<Banner>(banner(&TServerMethods1Client::BannerResimVer),
                               [tamsa](Bildirimler &b, Banner r) {
                                   if (tamsa(r))
                                       b.sagBannerUygula(r.bytes);
                               });
        },
        // BannerREsimAlUst
        [adim, banner, tamsa] {
            adim.cagir<Banner>(banner(&TServerMethods1Client::BannerResimVer2),
                               [tamsa](Bildirimler &b, Banner r) {
                                   // An announced size of 0 removes the strip. A mismatch changes
                                   // nothing: 500 announced but 480 received keeps the current
                                   // strip.
                                   if (r.size == 0)
                                       b.ustBannerUygula({});
                                   else if (tamsa(r))
                                       b.ustBannerUygula(r.bytes);
                               });
        },
        // BannerREsimAlAlt
        [adim, banner, tamsa] {
            adim.cagir<Banner>(banner(&TServerMethods1Client::BannerResimVer3),
                               [tamsa](Bildirimler &b, Banner r) {
                                   // The bottom picture also needs at least kEnKisaBmp bytes. For
                                   // example, 8 announced and 8 received passes tamsa but is
                                   // ignored.
                                   if (r.size == 0)
                                       b.altBannerUygula({});
                                   else if (tamsa(r) && r.bytes.size() >= kEnKisaBmp)
                                       b.altBannerUygula(r.bytes);
                               });
        },
        // AcilisReklamAdetAl: 0 until a count came.
        [adim] {
            // The count is reset to 0 before the call, so a failed call leaves 0 rather than an
            // earlier count.
            RunOnUiThread([self = adim.self] {
                if (self)
                    self->m_alanlar.acilisAdedi(0);
            });
            adim.cagir<int>(
                [](TServerMethods1Client &p, const TSonucBilgisi &) { return p.AcilisReklamAdet(); },
                [](Bildirimler &b, int adet) { b.acilisAdediUygula(adet); });
        },
        // BalonYaz
        [adim] {
            adim.cagir<Table>(
                [](TServerMethods1Client &p, const TSonucBilgisi &bilgi) {
                    // BalonGetir takes ownership of a copy of its own, so the shared session copy
                    // stays untouched.
                    auto kopya = std::make_unique<TSonucBilgisi>();
                    kopya->Kopyala(bilgi);
                    return p.BalonGetir(std::move(kopya));
                },
                [](Bildirimler &b, Table t) { b.balonUygula(t); });
        },
    };
}

void Bildirimler::kayanYaziUygula(const QString &metin)
{
    Q_ASSERT(QThread::currentThread() == thread());
    KayanSerit *k = m_alanlar.kayanyazi;
    // The old text is stopped and cleared first. Blank text leaves an empty ticker that is still
    // restarted.
    k->durdur();
    k->temizle();
    if (!metin.trimmed().isEmpty())
        k->setHtml(metin);
    k->baslat();
}

void Bildirimler::sagBannerUygula(const QByteArray &gif)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_alanlar.RxGIFAnimator1->setGif(gif);
}

void Bildirimler::ustBannerUygula(const QByteArray &gif)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // A picture that setGif refuses clears the strip, just as an empty one does.
    if (gif.isEmpty() || !m_alanlar.RxGIFAnimator2->setGif(gif))
        m_alanlar.RxGIFAnimator2->temizle();
}

void Bildirimler::altBannerUygula(const QByteArray &bmp)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Empty bytes skip decoding. A picture that does not decode shrinks the panel to the ticker
    // alone and leaves the marquee as it was.
    const QImage resim = bmp.isEmpty() ? QImage() : QImage::fromData(bmp, "BMP");
    if (resim.isNull()) {
        m_alanlar.Panel5->setFixedHeight(kTickerYuksekligi);
        return;
    }
    const QPixmap pm = QPixmap::fromImage(resim);
    m_alanlar.Image3->setPixmap(pm);
    KayanSerit *m = m_alanlar.RealTimeMarquee1;
    m->setResim(pm);
    m->setFixedHeight(pm.height());
    m->show();
    m->baslat();
    // For example, a 60 px picture makes the panel 100 px: the band plus the 40 px ticker.
    m_alanlar.Panel5->setFixedHeight(pm.height() + kTickerYuksekligi);
}

void Bildirimler::balonUygula(const Table &t)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // A table with fewer than 5 columns is ignored; column 3 is never read.
    if (t.columnCount() < 5)
        return;
    // Each row overwrites the captions, so the last row wins; an empty table leaves them
    // unchanged.
    for (int row = 0; row < t.rowCount(); ++row) {
        m_alanlar.sepetBasligi(formatGeneral(double(t.integer(row, 0))) + QStringLiteral("=Sepet"));
        m_alanlar.yenilerBasligi(QString::number(t.integer(row, 1)) + QStringLiteral("=Yeni Stoklar"));
        m_alanlar.kampanyaliBasligi(QString::number(t.integer(row, 2)) + QStringLiteral("=Kampanyalı"));
        m_alanlar.bakiyeBasligi(formatGeneral(t.real(row, 4)) + QStringLiteral("=Bakiyeler"));
    }
}

void Bildirimler::acilisAdediUygula(int adet)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // The count is stored for the advert step and also shown, for example 4 as "4=Duyurular".
    m_alanlar.acilisAdedi(adet);
    m_alanlar.duyuruBasligi(QString::number(adet) + QStringLiteral("=Duyurular"));
}

} // namespace kolvar
