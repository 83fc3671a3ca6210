/*
 * Reads and writes the ayarlar key/value rows, one row per anahtar: readSetting does every read,
 * ayarOku only turns a Latin-1 key into a QString for it, and ayarYaz inserts or overwrites.
 */
#include "settings.h"

#include "database.h"

namespace kolvar::server {

QString readSetting(const Database &db, const QString &key, const QString &fallback)
{
    Query q(db, QStringLiteral("SELECT deger FROM ayarlar WHERE anahtar = ?"), {key});
    const QString v = q.next() ? q.value(0).toString() : QString();
    // A missing row and a blank or whitespace-only value both give `fallback`; any other value is
    // returned untrimmed, so " 1.5 " comes back with its spaces.
    return v.trimmed().isEmpty() ? fallback : v;
}

QString ayarOku(const Database &db, const char *anahtar, const QString &varsayilan)
{
    return readSetting(db, QString::fromLatin1(anahtar), varsayilan);
}

void ayarYaz(const Database &db, const QString &anahtar, const QString &deger)
{
    // ON CONFLICT (anahtar) makes writing an existing key replace its value instead of adding a
    // second row.
    Query(db,
          QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES (?, ?) "
                         "ON CONFLICT (anahtar) DO UPDATE SET deger = excluded.deger"),
          {anahtar, deger});
}

int duyurulanSurum(const Database &db)
{
    Query q(db, QStringLiteral("SELECT deger FROM ayarlar WHERE anahtar = 'version'"));
    q.exec();
    bool ok = false;
    // scalar falls back to "7" when there is no row; a stored "12" gives 12, while "abc" fails
    // toInt and also gives 7.
    const int v = q.scalar(QStringLiteral("7")).toString().toInt(&ok);
    return ok ? v : 7;
}

} // namespace kolvar::server
