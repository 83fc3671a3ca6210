#pragma once

// The back office's files, read as rows of text cells: CSV (UTF-8 with or
// without a BOM; ';', ',' or tab found from the header line; quoted fields
// may hold separators, doubled quotes and line breaks) and .xlsx (one sheet).
// Both are read as a stream: memory does not grow with the file.

#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;

namespace kolvar::server::exchange {

// One record of the file. `line` is where it starts (CSV: the physical
// line, 1 = the header; .xlsx: the row number). A record the reader could
// not take whole still comes back, with `fault` saying why (and
// `faultColumn`, 0-based, when one cell is to blame; -1 otherwise), so the
// caller can name it and go on with the next one. An empty cell is a null
// QString. Faults: "line longer than 1 MiB" (no cells), "invalid UTF-8" (the
// cells with U+FFFD where the bytes were bad), .xlsx: "shared string 'N'
// missing", "cell beyond column XFD".
struct RawRow {
    qint64 line = 0;
    QStringList cells;
    QString fault;
    int faultColumn = -1;
};

class TableReader
{
public:
    virtual ~TableReader();

    // The next record; false at the end of the data or after a fault that
    // ends the file (an unclosed quote, a damaged archive): see error().
    // The first record is the header row.
    virtual bool next(RawRow &row) = 0;

    // Empty unless reading stopped early; then the reason and the line.
    virtual QString error() const = 0;
    virtual qint64 errorLine() const = 0;

    // CSV: the field separator found (',' ';' or '\t'); .xlsx: '\0'.
    virtual QChar separator() const = 0;
};

// Longest record a reader takes (a line over it is a faulty row).
inline constexpr qint64 kMaxRecordBytes = 1 << 20;

// CSV from an open device; the reader does not own it. The device is read
// as it delivers (a file, a buffer): a read that gives nothing is its end.
// The separator is found here, so separator() is known before next(). Text
// in UTF-16 ends reading at once with an error.
std::unique_ptr<TableReader> openCsv(QIODevice *device);

// .xlsx from a file: the sheet named `sheet` (Excel's way: letter case does
// not matter), or the first sheet when empty. nullptr with *error when the
// archive cannot be read, is not a workbook or has no such sheet. Cells are
// text as stored: numbers as written in the sheet ("12.5", "7"), dates as
// their serial numbers, booleans "1"/"0"; rows without a value are skipped
// and empty cells after the last value left out (xlsxreader.cpp).
std::unique_ptr<TableReader> openXlsx(const QString &path, const QString &sheet, QString *error);

// A file by its content: a ZIP archive is read as .xlsx (the sheet named
// `sheet`, or the first sheet when empty), anything else as CSV. nullptr with
// *error when the file cannot be opened or the sheet is not there.
std::unique_ptr<TableReader> openTableFile(const QString &path, const QString &sheet, QString *error);

} // namespace kolvar::server::exchange
