#pragma once

#include <QStringList>

namespace kolvar::server {

// The stock columns indexed by Dialect::searchPrefixKey: name, brand, model.
QStringList stokOnekSutunlari();

class Database;
struct DatabaseUrl;

// Latest schema version this build knows.
int latestSchemaVersion();
// Version recorded in the database; 0 for an empty database.
int currentSchemaVersion(const Database &db);
// Applies the missing migration steps, each in its own transaction.
// Throws StorageError; true when a step was applied. Refuses a database
// newer than this build.
bool migrateSchema(const Database &db);
// Whether `url` holds a Kolvar database, found out without creating
// anything there: SQLite would make a missing file on opening it. Throws
// StorageError when the database cannot be reached.
bool kolvarDatabaseExists(const DatabaseUrl &url);

} // namespace kolvar::server
