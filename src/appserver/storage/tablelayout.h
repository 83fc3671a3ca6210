#pragma once

// Result tables described once: each column names its wire name, type and
// size and where its value comes from, a SELECT expression or a value
// computed from the row. The same description gives the SELECT list, the
// empty table and the fill loop, so a column is added in one place.
//
//   static const TableLayout<> layout{{
//       {"SIRANO", ColumnType::Int32, 0, "k.id"},
//       {"ADI", ColumnType::String, 50, "k.adi"},
//       {"UYARI", ColumnType::String, 0, [](const SqlRow &r) { return r.text("k.uyari").trimmed(); }},
//   }};
//   Query q(db, "SELECT " + layout.select() + " FROM kargolar k");
//   Table t = layout.table();
//   layout.appendAll(t, q.exec());

#include "database.h"

#include <wire/table.h>

#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QList>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <type_traits>

namespace kolvar::server {

// What a NULL from the database becomes in a column read straight from SQL.
enum class Nulls {
    Empty, // "" for texts, 0 for numbers (dates stay empty)
    Keep,  // the cell stays null
};

class SelectList;

// One row of a result query: the values of the SELECT list, read by the
// text of the expression that produced them.
class SqlRow
{
public:
    SqlRow(const SelectList &select, const QVariantList &values) : m_select(&select), m_values(&values) {}

    // Throws std::logic_error for an expression the layout does not select.
    const QVariant &value(const char *expression) const;
    qint64 integer(const char *e) const { return value(e).toLongLong(); }
    double real(const char *e) const { return value(e).toDouble(); }
    QString text(const char *e) const { return value(e).toString(); }
    QDate date(const char *e) const; // the date of an ISO text; invalid when none
    bool flag(const char *e) const { return integer(e) != 0; }

private:
    const SelectList *m_select;
    const QVariantList *m_values;
};

// The distinct expressions of a layout, in order of first use.
class SelectList
{
public:
    int add(const char *expression); // answers its position
    int indexOf(const char *expression) const;
    int size() const { return int(m_expressions.size()); }
    QString text() const; // "a, b, c"
    QVariantList read(const Query &q) const;

private:
    QList<const char *> m_expressions;
    QHash<QByteArrayView, int> m_index;
};

// A column with the same value in every row.
struct Fixed {
    QVariant value;
};

// Where a column's value comes from: a SELECT expression, a fixed value, or
// a function of the row (Row derives from SqlRow and carries what the row
// computes once).
template <class Row> struct Source {
    Source(const char *expression) : sql(expression) {}
    Source(Fixed f) : compute([v = std::move(f.value)](const Row &) { return v; }) {}
    template <class F>
    requires std::is_invocable_r_v<QVariant, F, const Row &> Source(F f) : compute(std::move(f)) {}

    const char *sql = nullptr;
    std::function<QVariant(const Row &)> compute;
};

template <class Row> struct ColumnSpec {
    const char *name;
    ColumnType type;
    int size;
    Source<Row> source;
};

// Stores `v` in cell (row, col) converted to the column's type; a null `v`
// follows `nulls`.
void putCell(Table &t, int row, int col, const QVariant &v, Nulls nulls);

// The columns `names` in that order, each from `own` when it is there, else
// from `shared`: tables that show the same columns take them from one list.
template <class Row>
QList<ColumnSpec<Row>> pickColumns(std::initializer_list<const char *> names,
                                   const QList<ColumnSpec<Row>> &shared,
                                   const QList<ColumnSpec<Row>> &own = {})
{
    QList<ColumnSpec<Row>> out;
    for (const char *name : names) {
        auto named = [name](const ColumnSpec<Row> &c) { return qstrcmp(c.name, name) == 0; };
        auto it = std::find_if(own.begin(), own.end(), named);
        if (it == own.end()) {
            it = std::find_if(shared.begin(), shared.end(), named);
            if (it == shared.end())
                throw std::logic_error(std::string("no column ") + name);
        }
        out.append(*it);
    }
    return out;
}

template <class Row = SqlRow> class TableLayout
{
public:
    // `inputs`: expressions only the computed columns read.
    TableLayout(QList<ColumnSpec<Row>> columns, const QList<const char *> &inputs = {},
                Nulls nulls = Nulls::Empty)
        : m_columns(std::move(columns)), m_nulls(nulls)
    {
        for (const ColumnSpec<Row> &c : m_columns) {
            m_defs.append(ColumnDef{QString::fromUtf8(c.name), c.type, c.size});
            m_sources.append(c.source.sql ? m_select.add(c.source.sql) : -1);
        }
        for (const char *e : inputs)
            m_select.add(e);
    }

    QString select() const { return m_select.text(); }
    Table table() const { return Table(m_defs); }
    const SelectList &selectList() const { return m_select; }

    // The values of the SELECT list for the query's current row.
    QVariantList read(const Query &q) const { return m_select.read(q); }

    // Appends one row from values read(); `args` go to Row's constructor
    // after the SqlRow.
    template <class... Args> int append(Table &t, const QVariantList &values, const Args &...args) const
    {
        const SqlRow sql(m_select, values);
        const Row row(sql, args...);
        const int r = t.appendRow();
        for (int c = 0; c < m_columns.size(); ++c) {
            const int s = m_sources[c];
            putCell(t, r, c, s >= 0 ? values[s] : m_columns[c].source.compute(row), m_nulls);
        }
        return r;
    }

    template <class... Args> void appendAll(Table &t, Query &q, const Args &...args) const
    {
        while (q.next())
            append(t, read(q), args...);
    }

private:
    QList<ColumnSpec<Row>> m_columns;
    QList<ColumnDef> m_defs;
    QList<int> m_sources; // position in the SELECT list, -1 when computed
    SelectList m_select;
    Nulls m_nulls;
};

} // namespace kolvar::server
