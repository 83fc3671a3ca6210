#pragma once

// The audit trail: who changed what for which customer account, and when.
// Every write of a basket line, an order or an order balance (quantity,
// price) records one row, in the transaction of the change itself.

#include <QList>
#include <QString>

namespace kolvar::server {

class Database;

// Records that user `kullanici` made change `islem` (a short upper-case
// name, e.g. "BAKIYE FIYAT") in account `carino`; `ayrinti` says what
// changed in words ("SIRANO 12: 40,00 -> 35,50"). Call it inside the
// change's own Transaction, so the change and its record stand or fall
// together.
void denetimKaydet(const Database &db, qint64 kullanici, qint64 carino, const QString &islem,
                   const QString &ayrinti);

// The same for an actor that is no user of the client: a management command
// ("cli:root") or a key of the integration API ("api:NAME"), named as given.
void denetimKaydetAdla(const Database &db, const QString &kullaniciAdi, qint64 carino, const QString &islem,
                       const QString &ayrinti);

struct DenetimKaydi {
    qint64 zaman = 0; // seconds since the epoch
    QString kullanici;
    qint64 carino = 0;
    QString carikod, islem, ayrinti;
};

// The records, oldest first, narrowed by a user name (empty: all), an
// account (0: all) and a first instant (seconds since the epoch).
QList<DenetimKaydi> denetimKayitlari(const Database &db, const QString &kullanici, qint64 carino,
                                     qint64 baslangic);

} // namespace kolvar::server
