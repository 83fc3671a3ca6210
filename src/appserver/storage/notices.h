#pragma once

// What the vendor tells the users without being asked: the ticker text, the
// three banners, the announcements, the opening adverts and the counts of
// the tab captions.

#include <wire/table.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kolvar::server {

class Database;
struct Session;

// The ticker text (setting `kayanyazi`); empty when unset.
QString kayanYazi(const Database &db);
void setKayanYazi(const Database &db, const QString &metin);

// Banner slots: 1 top right (GIF), 2 strip under the search bar (GIF),
// 3 bottom (BMP). Empty when the slot has none.
QByteArray banner(const Database &db, int no);
void setBanner(const Database &db, int no, const QString &tur, const QByteArray &resim);
// False when the slot was empty already.
bool clearBanner(const Database &db, int no);

// One announcement or advert as stored: the picture's bytes, its title and
// its target ("#KAMPANYA#", "#YENİ#", a search text or empty).
struct Ekran {
    qint64 sirano = 0;
    QByteArray resim;
    QString baslik;
    QString arama;
};

// The active announcements, newest first.
QList<Ekran> duyurular(const Database &db);
// The same with their date and text: SIRANO, TARIH, BASLIK, DUYURU, ARAMA, RESIM.
Table duyuruTablosu(const Database &db);
qint64 acilisReklamAdedi(const Database &db);
// Active advert number `sira` (0-based) in showing order.
std::optional<Ekran> acilisReklami(const Database &db, qint64 sira);

// The notices as the vendor manages them: `tur` "duyuru" or "reklam".
struct Bildirim {
    QString tur;
    qint64 sirano = 0;
    QString baslik;
    QString arama;
    qint64 resimBoyutu = 0;
    bool aktif = true;
};
QList<Bildirim> bildirimler(const Database &db);
// The new one's number. An advert goes after the existing ones.
qint64 bildirimEkle(const Database &db, const QString &tur, const QString &baslik, const QByteArray &resim,
                    const QString &arama);
// False when there is no such notice.
bool bildirimSil(const Database &db, const QString &tur, qint64 sirano);
// The kinds ("duyuru", "reklam") that have a notice with this number.
QStringList bildirimTurleri(const Database &db, qint64 sirano);

// The counts of the tab captions. `bakiye` is what is still to be delivered
// on the account's orders; the account's own counts stay 0 for an account
// out of the session's reach.
struct Sayaclar {
    qint64 sepet = 0, yeni = 0, kampanyali = 0, duyuru = 0, dosya = 0;
    double bakiye = 0;
};
Sayaclar sayaclar(const Database &db, const Session &s, qint64 carino);

// The part of the account's debt past its due day: invoiced with a due day
// before today, less everything paid; never below 0.
double vadesiGecen(const Database &db, qint64 carino);
// Debit less credit of the account's statement.
double cariBakiye(const Database &db, qint64 carino);

} // namespace kolvar::server
