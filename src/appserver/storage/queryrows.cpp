/*
 * Copies query rows into a Table by column position, converting each value to the column's
 * declared type. satirlariEkle calls satirEkle for each remaining row.
 */
#include "queryrows.h"

#include "database.h"

#include <QDateTime>

namespace kolvar::server {

int satirEkle(Table &tablo, const Query &q)
{
    const int row = tablo.appendRow();
    for (int c = 0; c < tablo.columnCount(); ++c) {
        const QVariant v = q.value(c);
        // A NULL leaves the cell unset rather than writing a zero or an empty value.
        if (v.isNull())
            continue;
        switch (tablo.column(c).type) {
        case ColumnType::String: tablo.setString(row, c, v.toString()); break;
        case ColumnType::Int32:
        case ColumnType::Int64: tablo.setInteger(row, c, v.toLongLong()); break;
        case ColumnType::Double: tablo.setReal(row, c, v.toDouble()); break;
        // Any non-zero integer counts as true.
        case ColumnType::Bool: tablo.setBoolean(row, c, v.toLongLong() != 0); break;
        case ColumnType::Date: {
            // Only the first ten characters are parsed, so "2024-05-01 10:00" still gives a date.
            // A text that does not parse leaves the cell unset.
            const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
            if (d.isValid())
                tablo.setDate(row, c, d);
            break;
        }
        case ColumnType::DateTime: {
            const QDateTime d = QDateTime::fromString(v.toString(), Qt::ISODate);
            if (d.isValid())
                tablo.setDateTime(row, c, d);
            break;
        }
        case ColumnType::Blob: tablo.setBlob(row, c, v.toByteArray()); break;
        }
    }
    return row;
}

void satirlariEkle(Table &tablo, Query &q)
{
    while (q.next())
        satirEkle(tablo, q);
}

} // namespace kolvar::server
