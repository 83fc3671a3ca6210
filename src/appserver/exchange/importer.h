#pragma once

// Imports of the back office's data: `kolvar-server import KIND FILE` and
// POST /api/v1/import/{kind} both come here. A file is first read whole and
// every row checked; only a file without rejected rows (or with
// skipBadRows) is written.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kolvar::server {
class Database;
}

namespace kolvar::server::exchange {

enum class ImportMode { Upsert, Replace };

struct ImportOptions {
    QString kind;                                  // "stocks", "prices", ... (importKinds())
    ImportMode mode = ImportMode::Upsert;          // Replace withdraws rows missing from the file
    bool dryRun = false;                           // check and count, write nothing
    bool skipBadRows = false;                      // write the good rows of a file with rejections
    QChar decimal;                                 // ',' or '.'; null: found from the file
    QString sheet;                                 // .xlsx: the sheet; empty: the first
    QString actor;                                 // for the audit trail: "cli:root", "api:NAME"
    QString fileName;                              // as the user named it (audit, messages)
    std::function<void(const QString &)> progress; // a line now and then on long files
};

struct ImportRejection {
    qint64 line = 0;
    QString column; // the column's header as the file has it; empty: the whole row
    QString value;
    QString reason;
};

struct ImportReport {
    qint64 added = 0, changed = 0, unchanged = 0, withdrawn = 0, rejected = 0;
    QList<ImportRejection> rejections; // every one of them
    QStringList warnings;              // unknown columns and the like
    QString fatal;                     // non-empty: the file could not be imported at all
    QByteArray sha256;                 // hex of the file's bytes
    bool written = false;              // something was written to the database

    bool ok() const { return fatal.isEmpty() && (rejected == 0); }
    QJsonObject toJson() const;
    // One line per rejection: "line N, column C: value 'V': reason".
    static QString rejectionText(const ImportRejection &r);
};

QStringList importKinds();

// Imports `path` into `db`. Never throws for bad input; storage failures
// (the database went away) escape as StorageError.
ImportReport runImport(const Database &db, const QString &path, const ImportOptions &options);

} // namespace kolvar::server::exchange
