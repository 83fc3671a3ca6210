#pragma once

#include <storage/orders.h>

#include <QString>

namespace kolvar::server {

class Database;
struct Session;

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

} // namespace kolvar::server
