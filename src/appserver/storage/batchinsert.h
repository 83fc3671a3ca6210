#pragma once

#include "database.h"

#include <QStringList>
#include <QVariantList>

#include <memory>

namespace kolvar::server {

// Inserts many rows with few statements: rows are collected and written as
// multi-row INSERTs of up to `rowsPerStatement` rows through one prepared
// statement. Used for bulk loads (demo catalogue); call inside a transaction.
class BatchInsert
{
public:
    BatchInsert(const Database &db, const QString &table, const QStringList &columns,
                int rowsPerStatement = 100);
    ~BatchInsert(); // does not flush: an exception must not write half a batch

    void add(const QVariantList &row); // one value per column
    void flush();
    qint64 written() const { return m_written; }

private:
    QString statement(int rows) const;

    const Database &m_db;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerStatement;
    QVariantList m_pending;
    std::unique_ptr<Query> m_full;
    qint64 m_written = 0;
};

// Single rows for loads. Table and column names are the caller's constants.
// Columns are NOT NULL with '' defaults; a null QString would bind as NULL.
QVariantList notNull(QVariantList values);
// Inserts one row and returns its key column `key`.
qint64 insertRow(const Database &db, const QString &table, const QStringList &columns,
                 const QVariantList &values, const char *key);
void execRow(const Database &db, const QString &table, const QStringList &columns,
             const QVariantList &values);
// After rows were inserted with explicit keys, moves PostgreSQL's identity
// sequence past them.
void syncIdentity(const Database &db, const QString &table, const QString &column);
qint64 rowCount(const Database &db, const QString &table);

} // namespace kolvar::server
