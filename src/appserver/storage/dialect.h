#pragma once

#include "databaseurl.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

class QSqlDatabase;

namespace kolvar::server {

// Everything that differs between SQLite and PostgreSQL. Method bodies and
// the schema use plain SQL that both understand (LIMIT, ON CONFLICT ...
// DO UPDATE, RETURNING, integers 0/1 for flags, ISO texts for dates) and ask
// this class for the rest.
class Dialect
{
public:
    explicit Dialect(DatabaseUrl::Kind kind) : m_kind(kind) {}

    DatabaseUrl::Kind kind() const { return m_kind; }
    bool isSqlite() const { return m_kind == DatabaseUrl::Kind::Sqlite; }
    bool isPostgres() const { return m_kind == DatabaseUrl::Kind::Postgres; }

    const char *qtDriver() const;

    // Schema text with placeholders: {ID} an auto-numbered integer primary
    // key, {BLOB} a byte column, {REAL} a double column.
    QString ddl(QString text) const;

    // Statements run on every new connection (pragmas, search_path).
    QStringList sessionSetup(const DatabaseUrl &url) const;

    // "BEGIN IMMEDIATE" on SQLite so that a writer takes the lock at the
    // start instead of failing on upgrade; plain BEGIN elsewhere.
    QString beginWrite() const;
    QString beginRead() const;

    // Row lock for read-then-write inside a transaction (" FOR UPDATE" or "").
    QString forUpdate() const;

    // Counts the tables named by the one bound value in the schema in use.
    QString tableCount() const;

    // Full-text / n-gram index over stoklar.ara, created by the schema.
    QStringList searchIndexDdl() const;
    // A condition that is true when stoklar.ara contains `placeholder`
    // (a bound, already normalised text of at least three characters).
    // SQLite answers through the FTS5 trigram table, PostgreSQL through
    // the pg_trgm index.
    QString searchContains(const QString &placeholder) const;
    // Stock numbers whose stoklar.ara contains every term (normalised, at
    // least three characters each), at most as many as the last bound
    // value: a query that stops at the limit instead of collecting every
    // match first. Bind searchTermsBinds(terms) and then the limit.
    QString searchCandidatesSql(int termCount) const;
    QVariantList searchTermsBinds(const QStringList &terms) const;

    // The first two characters of `column` folded like the search texts
    // (upper case; İ/I/ı/i → I, Ş → S, Ğ → G, Ü → U, Ö → O, Ç → C, Â → A,
    // Î → I, Û → U) and compared byte by byte. The schema indexes the stock
    // name, brand and model by it, so that a range on it finds the stocks
    // whose text begins with one or two folded letters.
    QString searchPrefixKey(const QString &column) const;

    // Case-insensitive LIKE for free texts that are not pre-normalised.
    QString ilike() const;

    // The engine's own consistency checks: SELECTs whose rows, one text
    // column each, are what the engine found wrong (no rows: clean). SQLite:
    // the file's structure and the foreign keys; PostgreSQL: indexes left
    // invalid by a failed build and constraints never validated.
    QStringList integrityChecks() const;

    // A row source (FROM item) over one bound JSON text, an array of
    // objects keyed by column name: many rows to a statement with a single
    // bound value. Its columns are `columns` of `table`, with that table's
    // types on PostgreSQL (json_populate_recordset) and the JSON values' on
    // SQLite (json_each).
    QString jsonRows(const QString &table, const QStringList &columns) const;

    // After rows were inserted with explicit keys, moves PostgreSQL's
    // identity sequence past them (nothing on SQLite).
    QString syncIdentity(const QString &table, const QString &column) const;

private:
    DatabaseUrl::Kind m_kind;
};

} // namespace kolvar::server
