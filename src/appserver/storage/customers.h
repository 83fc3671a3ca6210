#pragma once

// Customer accounts as a representative works with them: the customer list
// of the selection window, its state counters and an account's contact card.
//
// Which accounts a user reaches is decided once, in users.h (mayActFor,
// accountScope): a dealer its own account; a type 1 representative the
// accounts whose representative field (cariler.satici_no) names it; a type 2
// representative (the sales manager) every account. Nothing here widens it.

#include <wire/table.h>

#include <QString>
#include <QVariantMap>

#include <array>
#include <optional>

namespace kolvar::server {

class Database;
struct Session;

// CariAra: the accounts in reach whose code, name, contact person, district
// or city contains `aranan` (compared folded, see KelimeKatla); every account
// in reach for an empty text. Ordered by name.
Table cariAra(const Database &db, const Session &s, const QString &aranan);

// CariSepetVer: the accounts in reach with a basket line (durum 1) or with an
// order in a state (2 Alındı, 3 Onaylandı, 4 Görüldü, 5 Parçalı Hazırlandı,
// 6 Hazırlandı, 7 Sevk Edildi); an empty table for any other number.
Table durumdakiCariler(const Database &db, const Session &s, int durum);

// The orders of the accounts in reach, counted per SiparisDurumu.
std::array<qint64, 6> siparisDurumSayilari(const Database &db, const Session &s);

// CarileriVer: number, code and name of every account in reach, by name.
struct CariOzeti {
    qint64 carino = 0;
    QString carikod, cariadi;
};
QList<CariOzeti> erisilenCariler(const Database &db, const Session &s);

// The contact card of an account the session may act for, keyed by the
// field names of TMobilCariBilgisi without their "F" ("CARIADI", "AltGrup",
// "TLBORC"); nullopt for an account out of reach or missing.
std::optional<QVariantMap> cariIletisimKarti(const Database &db, const Session &s, qint64 carino);

} // namespace kolvar::server
