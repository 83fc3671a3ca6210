/*
 * Writes rows in bulk and one at a time. BatchInsert keeps pending values flat in m_pending, one
 * column after another. When a full batch has collected, it runs one multi-row INSERT through a
 * prepared full-size statement that is kept and reused. A shorter remainder, written by an
 * explicit flush, gets its own one-off statement. The single-row helpers turn null strings into
 * empty ones before binding. syncIdentity and rowCount support loads that set keys themselves.
 */
#include "batchinsert.h"

namespace kolvar::server {

// A rowsPerStatement below 1 is raised to 1. The reserve holds exactly one full batch of values.
BatchInsert::BatchInsert(const Database &db, const QString &table, const QStringList &columns,
                         int rowsPerStatement)
    : m_db(db), m_table(table), m_columns(columns), m_rowsPerStatement(qMax(1, rowsPerStatement))
{
    m_pending.reserve(m_columns.size() * m_rowsPerStatement);
}

BatchInsert::~BatchInsert() = default;

// Example: table t with columns a,b and rows 2 gives "INSERT INTO t (a,b) VALUES (?,?),(?,?)".
QString BatchInsert::statement(int rows) const
{
    QString one = QStringLiteral("(");
    for (int i = 0; i < m_columns.size(); ++i)
        one += i ? QStringLiteral(",?") : QStringLiteral("?");
    one += QLatin1Char(')');
    QStringList all;
    all.reserve(rows);
    for (int r = 0; r < rows; ++r)
        all << one;
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(m_table, m_columns.join(u','), all.join(u','));
}

void BatchInsert::add(const QVariantList &row)
{
    Q_ASSERT(row.size() == m_columns.size());
    m_pending += row;
    // With 3 columns and 100 rows per statement, the flush fires on the 100th add, when 300 values
    // have collected.
    if (m_pending.size() >= m_columns.size() * m_rowsPerStatement)
        flush();
}

// Call this once after the last add to write the remainder; an empty buffer does nothing.
void BatchInsert::flush()
{
    const int rows = int(m_pending.size() / m_columns.size());
    if (rows == 0)
        return;
    Query *q = nullptr;
    std::unique_ptr<Query> partial;
    // Only a full batch uses the cached m_full, so its statement text is built and prepared once.
    if (rows == m_rowsPerStatement) {
        if (!m_full)
            m_full = std::make_unique<Query>(m_db, statement(rows));
        q = m_full.get();
    } else {
        partial = std::make_unique<Query>(m_db, statement(rows));
        q = partial.get();
    }
    for (const QVariant &v : std::as_const(m_pending))
        q->bind(v);
    q->exec();
    // The row count grows and the buffer is cleared only after exec returns.
    m_written += rows;
    m_pending.clear();
}

// Takes the list by value. Only values typed QString and null are replaced; empty strings and
// every other type pass through unchanged.
QVariantList notNull(QVariantList values)
{
    for (QVariant &v : values) {
        if (v.typeId() == QMetaType::QString && v.toString().isNull())
            v = QStringLiteral("");
    }
    return values;
}

namespace {

// Throws StorageError, quoting the SQL, when RETURNING yields no valid value.
qint64 insertReturning(const Database &db, const QString &sql, const QVariantList &rawValues, const char *key)
{
    const QVariantList values = notNull(rawValues);
    Query q(db, sql + QStringLiteral(" RETURNING ") + QLatin1String(key));
    for (const QVariant &v : values)
        q.bind(v);
    q.exec();
    const QVariant key_ = q.scalar();
    if (!key_.isValid())
        throw StorageError(QStringLiteral("no key returned: ") + sql);
    return key_.toLongLong();
}

QStringList placeholders(int n)
{
    QStringList p;
    for (int i = 0; i < n; ++i)
        p << QStringLiteral("?");
    return p;
}

} // namespace

qint64 insertRow(const Database &db, const QString &table, const QStringList &columns,
                 const QVariantList &values, const char *key)
{
    return insertReturning(db,
                           QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(table, columns.join(u','), placeholders(int(columns.size())).join(u',')),
                           values, key);
}

void execRow(const Database &db, const QString &table, const QStringList &columns,
             const QVariantList &rawValues)
{
    const QVariantList values = notNull(rawValues);
    Query q(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, columns.join(u','), placeholders(int(columns.size())).join(u',')));
    for (const QVariant &v : values)
        q.bind(v);
    q.exec();
}

void syncIdentity(const Database &db, const QString &table, const QString &column)
{
    // An empty statement from the dialect means no sync is needed for it.
    const QString sync = db.dialect().syncIdentity(table, column);
    if (!sync.isEmpty())
        Query(db, sync).exec();
}

qint64 rowCount(const Database &db, const QString &table)
{
    Query q(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    q.exec();
    return q.scalar(0).toLongLong();
}

} // namespace kolvar::server
