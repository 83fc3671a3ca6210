#include "settings.h"

#include "database.h"

namespace kolvar::server {

QString readSetting(const Database &db, const QString &key, const QString &fallback)
{
    Query q(db, QStringLiteral("SELECT deger FROM ayarlar WHERE anahtar = ?"), {key});
    const QString v = q.next() ? q.value(0).toString() : QString();
    return v.trimmed().isEmpty() ? fallback : v;
}

void writeSetting(const Database &db, const QString &key, const QString &value)
{
    Query(db,
          QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES (?, ?) "
                         "ON CONFLICT (anahtar) DO UPDATE SET deger = excluded.deger"),
          {key, value});
}

} // namespace kolvar::server
