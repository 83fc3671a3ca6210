#pragma once

// Orders: headers (siparisler) and their lines (siparis_satirlari).

#include <wire/table.h>

#include <QString>
#include <QVariantList>

namespace kolvar::server {

class Database;

// Order states, in the order an order goes through them.
enum SiparisDurumu { Alindi = 0, Goruldu, Onaylandi, ParcaliHazirlandi, Hazirlandi, SevkEdildi };
QString siparisDurumYazisi(int durum);

// Order lines (detail, balances, all orders) matching `kosul`, a condition
// over the aliases o (siparisler), l (siparis_satirlari) and s (stoklar).
Table siparisSatirTablosu(const Database &db, const QString &kosul, const QVariantList &baglar);

// Order headers with their totals, newest first; `kosul` over o and c
// (cariler).
Table siparisTablosu(const Database &db, const QString &kosul, const QVariantList &baglar);

} // namespace kolvar::server
