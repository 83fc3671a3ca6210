#pragma once

// Documents the distributor offers for download: shared ones (no account)
// and those of one account.

#include <wire/table.h>

#include <QByteArray>
#include <QString>

#include <optional>

namespace kolvar::server {

class Database;
struct Session;

struct Belge {
    QString adi;
    QByteArray icerik;
};

// Document `sirano` when it is shared or its account is in the session's
// reach.
std::optional<Belge> belge(const Database &db, const Session &s, qint64 sirano);

// The documents the session may download, newest first: SIRANO, ADI, TARIH.
Table belgeListesi(const Database &db, const Session &s);

// The newest shared document; empty when there is none.
QByteArray sonOrtakBelge(const Database &db);

// The newest shared document named as a price list ("Fiyat", "fiyat");
// empty when there is none.
QByteArray fiyatListesiBelgesi(const Database &db);

} // namespace kolvar::server
