#pragma once

// The basket: the lines an account collects before it orders.

#include <wire/table.h>

#include <optional>

namespace kolvar::server {

class Database;
struct Session;

// The basket of one account as the basket tab reads it, oldest line first;
// an empty table (with all columns) for 0.
Table sepetTablosu(const Database &db, qint64 carino);

// Adds `miktar` of a stock to the account's basket, priced from the
// catalogue for the account. A stock already in the basket gets the
// quantity added to its line. Answers the line's number, 0 when the stock
// does not exist.
//
// `temsilciFiyati` is a unit price a representative typed (see
// TemsilciFiyatiKabul); when it differs from the account's own unit price it
// becomes the line's unit price, or the add is refused (0) when it is below
// the floor.
qint64 sepeteEkle(const Database &db, qint64 veren, qint64 carino, qint64 stokno, double miktar,
                  std::optional<double> temsilciFiyati = std::nullopt);

// Changes of one line in the session's reach; false when there is none.
// Each change (not the selection flag) goes into the audit trail.
bool sepetMiktari(const Database &db, const Session &s, qint64 sirano, double miktar);
bool sepetSatiriniSil(const Database &db, const Session &s, qint64 sirano);
void sepetSecimi(const Database &db, const Session &s, qint64 sirano, bool secili);

// Empties the account's basket for user `kullanici`; answers the lines
// removed.
qint64 sepetiBosalt(const Database &db, qint64 kullanici, qint64 carino);

// Lines in the account's basket; accounts in the session's reach with a
// non-empty basket.
qint64 sepetSatirSayisi(const Database &db, qint64 carino);
qint64 sepetliCariSayisi(const Database &db, const Session &s);

} // namespace kolvar::server
