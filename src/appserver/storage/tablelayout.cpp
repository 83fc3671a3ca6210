/*
 * Non-template support for table layouts. SqlRow finds a value by the text of its SELECT
 * expression, and SelectList keeps each expression once and reads a query row back by position.
 * putCell converts a query value to the target column's type. TableLayout builds its SELECT list
 * with add, reads rows with read and fills cells through putCell.
 */
#include "tablelayout.h"

#include <QDateTime>

namespace kolvar::server {

const QVariant &SqlRow::value(const char *expression) const
{
    // The lookup is by expression text, so a computed column must name its input exactly as the
    // layout selected it.
    const int i = m_select->indexOf(expression);
    if (i < 0)
        throw std::logic_error(std::string("result row has no expression ") + expression);
    return (*m_values)[i];
}

QDate SqlRow::date(const char *e) const
{
    // Only the first ten characters are parsed, so a timestamp text gives just its day. A null or
    // non-date text gives an invalid date.
    return QDate::fromString(text(e).left(10), Qt::ISODate);
}

int SelectList::add(const char *expression)
{
    // A repeated expression reuses its first position, so two columns reading the same field share
    // one SELECT slot.
    const int known = indexOf(expression);
    if (known >= 0)
        return known;
    m_expressions.append(expression);
    // The view points into the caller's text, so an expression must live as long as the list;
    // string literals do.
    m_index.insert(QByteArrayView(expression), int(m_expressions.size()) - 1);
    return int(m_expressions.size()) - 1;
}

int SelectList::indexOf(const char *expression) const
{
    return m_index.value(QByteArrayView(expression), -1);
}

QString SelectList::text() const
{
    QString out;
    for (const char *e : m_expressions) {
        if (!out.isEmpty())
            out += QLatin1String(", ");
        out += QLatin1String(e);
    }
    return out;
}

QVariantList SelectList::read(const Query &q) const
{
    QVariantList values;
    values.reserve(m_expressions.size());
    // Values are taken by position, matching the order text() wrote the expressions in.
    for (int i = 0; i < m_expressions.size(); ++i)
        values.append(q.value(i));
    return values;
}

void putCell(Table &t, int row, int col, const QVariant &v, Nulls nulls)
{
    const ColumnType type = t.column(col).type;
    if (v.isNull()) {
        // Keep leaves the new row's cell untouched. Empty writes "" or 0, but leaves date,
        // date-time and blob cells as they are.
        if (nulls == Nulls::Keep)
            return;
        switch (type) {
        case ColumnType::String: t.setString(row, col, QString()); return;
        case ColumnType::Int32:
        case ColumnType::Int64:
        case ColumnType::Bool: t.setInteger(row, col, 0); return;
        case ColumnType::Double: t.setReal(row, col, 0); return;
        default: return;
        }
    }
    switch (type) {
    case ColumnType::String: t.setString(row, col, v.toString()); break;
    case ColumnType::Int32:
    case ColumnType::Int64: t.setInteger(row, col, v.toLongLong()); break;
    case ColumnType::Double: t.setReal(row, col, v.toDouble()); break;
    // Any non-zero number counts as true.
    case ColumnType::Bool: t.setBoolean(row, col, v.toLongLong() != 0); break;
    case ColumnType::Date:
        // A value that is already a date is stored as is; otherwise the first ten characters of
        // its text are parsed as an ISO day.
        t.setDate(row, col,
                  v.metaType().id() == QMetaType::QDate
                      ? v.toDate()
                      : QDate::fromString(v.toString().left(10), Qt::ISODate));
        break;
    case ColumnType::DateTime:
        t.setDateTime(row, col, QDateTime::fromString(v.toString(), Qt::ISODate));
        break;
    case ColumnType::Blob: t.setBlob(row, col, v.toByteArray()); break;
    }
}

} // namespace kolvar::server
