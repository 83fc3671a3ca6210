#pragma once

// Orders: headers (siparisler) and their lines (siparis_satirlari).

#include <wire/table.h>

#include <QString>
#include <QVariantList>

#include <optional>

namespace kolvar::server {

class Database;
struct Session;

// Order states, in the order an order goes through them.
enum SiparisDurumu { Alindi = 0, Goruldu, Onaylandi, ParcaliHazirlandi, Hazirlandi, SevkEdildi };
QString siparisDurumYazisi(int durum);

// The order-line table (balances, one order's detail, all orders, the
// best-sellers report) and the order table (previous orders, the orders
// report) for the session. Lines and orders of accounts the session may not
// act for are never in them.

// Lines with something left to deliver.
Table acikBakiyeler(const Database &db, const Session &s, qint64 carino);
// The lines of order `idno`; `carino` 0 means "the order's own account".
Table siparisSatirlari(const Database &db, const Session &s, qint64 carino, qint64 idno);
// Every line of the account, of one stock unless `stokno` is 0.
Table tumSiparisSatirlari(const Database &db, const Session &s, qint64 carino, qint64 stokno);
// Lines of orders dated between two days (ISO texts, inclusive).
Table donemSiparisSatirlari(const Database &db, const Session &s, const QString &gun1, const QString &gun2);

// The account's orders with their totals, newest first.
Table siparisler(const Database &db, const Session &s, qint64 carino);
Table donemSiparisleri(const Database &db, const Session &s, const QString &gun1, const QString &gun2);

// Delivery kinds, cargo kinds (ID, ADI) and the carriers of a cargo kind
// (SIRANO, ADI, UYARI, CINS).
Table teslimCinsleri(const Database &db);
Table kargoCinsleri(const Database &db);
Table kargolar(const Database &db, qint64 cins);

// What makes two SiparisKaydet calls the same call.
struct SiparisAnahtari {
    QString deger;
    // The client chose the key for one confirmation: a repeat answers the
    // first call's result whatever the basket holds by then. Otherwise the
    // key comes from the session and the choices, and a repeat is only
    // recognised when it finds nothing selected (the first call took it).
    bool istemcinin = false;
};

// SiparisKaydet: the account's selected basket lines become one order, all
// or nothing. A repeat of a call that already produced an order answers
// true again without writing anything.
bool siparisKaydet(const Database &db, const Session &s, qint64 carino, int teslim, int kargo,
                   const QString &aciklama, int kargoyeni, const SiparisAnahtari &anahtar);

// A received or seen order in the session's reach becomes confirmed; false
// when there is none such.
bool siparisOnayla(const Database &db, const Session &s, qint64 idno);
// A received order has been seen.
void siparisGoruldu(const Database &db, qint64 idno);

// The footer of an order in the session's reach.
struct SiparisDip {
    qint64 carino = 0;
    QString sizinMesaj, durumu, veren, kargo, kolvarMesaj, teslimCinsi, kargoCinsi, saticiNotu;
};
std::optional<SiparisDip> siparisDip(const Database &db, const Session &s, qint64 idno);

// Changes of an open balance: the order line `sirano` in the session's
// reach, of stock `stokno` unless that is 0, on an order not yet shipped.
// Each answers false when there is no such line.
bool bakiyeKapat(const Database &db, const Session &s, qint64 stokno, qint64 sirano);
bool bakiyeMiktari(const Database &db, const Session &s, qint64 stokno, qint64 sirano, double acik);
// A new unit price and one discount rate; ILKFIYAT keeps the price the
// order was placed at.
bool bakiyeFiyati(const Database &db, const Session &s, qint64 stokno, qint64 sirano, double fiyat,
                  double ind);

} // namespace kolvar::server
