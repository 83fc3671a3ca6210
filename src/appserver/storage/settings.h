#pragma once

// The ayarlar table: the server's settings as key/value texts (announced
// program version, currency rates, the scrolling notice, mail addresses).

#include <QString>

namespace kolvar::server {

class Database;

// The setting `anahtar`; `varsayilan` when unset or blank.
QString ayarOku(const Database &db, const char *anahtar, const QString &varsayilan = {});
void ayarYaz(const Database &db, const QString &anahtar, const QString &deger);
// The same for a key made at run time.
QString readSetting(const Database &db, const QString &key, const QString &fallback = {});
inline void writeSetting(const Database &db, const QString &key, const QString &value)
{
    ayarYaz(db, key, value);
}

// The program version announced to clients (7 when unset or not a number).
int duyurulanSurum(const Database &db);

} // namespace kolvar::server
