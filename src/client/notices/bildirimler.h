#pragma once

#include <server/oturum.h>

#include <wire/table.h>

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QLabel;

namespace kolvar {

class GifOynatici;
class KayanSerit;

// What the start-time notices write into the main window.
struct BildirimAlanlari {
    // Tab captions: "Sepet", "Yeni Stoklar", "Kampanyalı Stoklar", "Duyurular", "Bakiyeler".
    std::function<void(const QString &)> sepetBasligi, yenilerBasligi, kampanyaliBasligi, duyuruBasligi,
        bakiyeBasligi;
    // Keeps the advert count for the advert step.
    std::function<void(int)> acilisAdedi;
    KayanSerit *kayanyazi = nullptr;
    GifOynatici *RxGIFAnimator1 = nullptr; // top right, stretched
    GifOynatici *RxGIFAnimator2 = nullptr; // strip under the search bar, as high as its picture
    QWidget *Panel5 = nullptr;             // bottom panel: picture band over the 40 px ticker
    KayanSerit *RealTimeMarquee1 = nullptr;
    QLabel *Image3 = nullptr; // holds the bottom picture
};

// The notices fetched once after sign-in: ticker, banners, advert count and
// tab counts. Each routine runs on the worker of the start-time job with a
// connection copy of its own and ends on its own failure without stopping
// the next; whatever it fetched is applied on the UI thread while it waits.
class Bildirimler : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickerYuksekligi = 40;

    Bildirimler(const Oturum &oturum, BildirimAlanlari alanlar, QObject *parent);

    // KayanYaziAl, BannerREsimAl, BannerREsimAlUst, BannerREsimAlAlt,
    // AcilisReklamAdetAl, BalonYaz: in this order, for the start-time job.
    std::vector<std::function<void()>> baslangicAdimlari();

    // UI thread: what each routine applies.
    void kayanYaziUygula(const QString &metin);
    void sagBannerUygula(const QByteArray &gif);
    void ustBannerUygula(const QByteArray &gif); // empty: no strip
    void altBannerUygula(const QByteArray &bmp); // empty: no band
    void balonUygula(const Table &sayaclar);
    void acilisAdediUygula(int adet);

private:
    Oturum m_oturum;
    BildirimAlanlari m_alanlar;
    friend struct BildirimAdimi;
};

} // namespace kolvar
