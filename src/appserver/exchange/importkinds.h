#pragma once

// What each import kind reads: its columns as the back office names them,
// their types and limits, and the table they land in. The columns' names
// are compared without case, Turkish letters, blanks and punctuation:
// "Stok Kodu", "STOK_KODU" and "stok kodu" are one column.

#include <QList>
#include <QString>
#include <QStringList>

#include <limits>

namespace kolvar::server::exchange {

enum class ColumnType { Text, Integer, Decimal, Flag, Date };

// A reference a cell must resolve to.
enum class Reference { None, Account, Representative, CargoKind, Stock, Order };

struct ImportColumn {
    QString name;        // the column's header in docs and examples
    QStringList aliases; // other headers taken for it
    ColumnType type = ColumnType::Text;
    QString target; // the table's column; empty: the kind uses it itself
    bool required = false;
    double min = 0;
    double max = 1e12;
    Reference ref = Reference::None;
    QStringList choices; // allowed values (folded, upper case) of a text
    bool upper = false;  // stored in upper case (user names, codes of kinds)
    bool line = false;   // grouped kinds: a column of the record's lines
    QString description; // for docs/integration.md
    QString example;
};

enum class KindShape {
    Rows,     // one row is one record of the table
    Grouped,  // rows sharing a key are one record (an invoice and its lines)
    Pictures, // a folder or .zip of picture files named by stock code
};

struct ImportKind {
    QString name;    // "stocks"
    QString summary; // one line for --help and docs
    KindShape shape = KindShape::Rows;
    QString table;           // target table
    QStringList keyTargets;  // key columns of the table, in key order
    int lookup = 0;          // the indexed key column batches are found by
    QString id;              // the table's own number column, when the kind needs it
    bool updateOnly = false; // a key not in the table is a rejection (prices, stock states)
    QString activeColumn;    // withdrawn rows (replace): "cekildi" (1) or "aktif" (0)
    bool withdrawnIsOne = true;
    QList<ImportColumn> columns;
};

const QList<ImportKind> &importKindTable();
const ImportKind *findImportKind(const QString &name);

// The folded form headers are compared in.
QString headerKey(const QString &header);

} // namespace kolvar::server::exchange
