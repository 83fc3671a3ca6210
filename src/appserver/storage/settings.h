#pragma once

// Settings of the ayarlar table, changed while the server runs.

#include <QString>

namespace kolvar::server {

class Database;

// The setting `key`; `fallback` when unset or blank.
QString readSetting(const Database &db, const QString &key, const QString &fallback = {});
void writeSetting(const Database &db, const QString &key, const QString &value);

} // namespace kolvar::server
