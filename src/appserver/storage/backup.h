#pragma once

// Whole-database copies for safe keeping. A backup is a consistent snapshot
// taken while the server keeps writing: SQLite's VACUUM INTO (one read
// transaction, so writers go on under WAL), pg_dump's custom format for
// PostgreSQL. Failures throw StorageError.

#include "databaseurl.h"

#include <QString>
#include <QStringList>

namespace kolvar::server {

class Database;

void backupDatabase(const Database &db, const QString &file);

// Restores `file` into the database `target`, which must be new: a SQLite
// file that does not exist or is empty, a PostgreSQL database (or schema)
// without tables. A PostgreSQL backup of one schema comes back under that
// schema's name.
void restoreDatabase(const DatabaseUrl &target, const QString &file);

} // namespace kolvar::server
