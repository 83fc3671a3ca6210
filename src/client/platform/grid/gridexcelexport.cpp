/*
 * Exports the rows of a grid into an .xlsx workbook through libxlsxwriter. A file-local Writer
 * owns the workbook and its one worksheet, caches cell formats by pattern and turns Qt values into
 * cells. write() first lays out the caption row and each column's format, then walks the row
 * model's export rows (group headers, data rows, group footers) and ends with the grid footer
 * summaries. Nothing reaches disk until the workbook is closed, and that result decides success.
 * fileName() fixes up the extension of the name the user chose.
 */
#include "gridexcelexport.h"

#include "datasetmodel.h"
#include "gridrowmodel.h"

#include <platform/clientdataset.h>

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <utility>

namespace kolvar {

namespace {

// Longer texts are cut to this many UTF-16 units before they are converted to UTF-8.
constexpr int MaxCellText = 32767; // longest text a spreadsheet cell takes

// A display format such as "#,###,##0.00" in the spreadsheet's own notation:
// grouping when the integer part has a comma, the decimals as given.
QString spreadsheetNumberFormat(QStringView pattern)
{
    const qsizetype dot = pattern.indexOf(u'.');
    const bool grouping = (dot < 0 ? pattern : pattern.left(dot)).contains(u',');
    int decimals = 0;
    if (dot >= 0) {
        for (QChar c : pattern.mid(dot + 1)) {
            // Only '0' and '#' count as decimals, up to the first other character, and each
            // becomes a fixed zero. For example "#,###,##0.0#" has a comma before the dot and two
            // decimals, so it gives "#,##0.00".
            if (c != u'0' && c != u'#')
                break;
            ++decimals;
        }
    }
    QString f = grouping ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        f += u'.' + QString(decimals, u'0');
    return f;
}

class Writer
{
public:
    explicit Writer(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        // workbook_new gives null when the file cannot be created, and then ok() is false.
        m_book = workbook_new(name.constData());
        if (m_book)
            m_sheet = workbook_add_worksheet(m_book, nullptr);
    }
    // Closes a workbook that close() did not take, so early returns still release it; that result
    // is dropped.
    ~Writer()
    {
        if (m_book)
            workbook_close(m_book);
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    bool ok() const { return m_book && m_sheet; }

    // Closing writes the file; the result tells whether it was written.
    lxw_error close()
    {
        // Nulling m_book stops the destructor from closing it a second time. A second close()
        // returns an error instead.
        lxw_workbook *book = std::exchange(m_book, nullptr);
        return book ? workbook_close(book) : LXW_ERROR_CREATING_XLSX_FILE;
    }

    lxw_format *numberFormat(const QString &pattern, bool bold = false)
    {
        // Plain and bold variants of one pattern need separate cache entries, so the bold key gets
        // a suffix.
        const QString key = bold ? pattern + QStringLiteral("|b") : pattern;
        // Formats belong to the workbook. The cache stops a new format from being added on every
        // call.
        if (lxw_format *f = m_formats.value(key))
            return f;
        lxw_format *f = workbook_add_format(m_book);
        if (!pattern.isEmpty())
            format_set_num_format(f, pattern.toUtf8().constData());
        if (bold)
            format_set_bold(f);
        m_formats.insert(key, f);
        return f;
    }

    void text(int row, int col, const QString &value, lxw_format *format = nullptr)
    {
        // An empty text leaves the cell blank.
        if (value.isEmpty())
            return;
        const QByteArray utf8 = value.left(MaxCellText).toUtf8();
        worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(col), utf8.constData(), format);
    }
    void number(int row, int col, double value, lxw_format *format)
    {
        worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(col), value, format);
    }
    void date(int row, int col, const QDateTime &value, lxw_format *format)
    {
        const QDate d = value.date();
        const QTime t = value.time();
        // Milliseconds become fractional seconds, so 5 s 250 ms gives 5.25.
        lxw_datetime dt{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
        worksheet_write_datetime(m_sheet, lxw_row_t(row), lxw_col_t(col), &dt, format);
    }
    void width(int col, double chars)
    {
        worksheet_set_column(m_sheet, lxw_col_t(col), lxw_col_t(col), chars, nullptr);
    }

private:
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    QHash<QString, lxw_format *> m_formats;
};

} // namespace

bool GridExcelExport::write(const GridRowModel &rows, const QList<Column> &columns, const QString &path,
                            QString *error)
{
    // Stores the message only when the caller passed a buffer, so each failure path is a single
    // return.
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    const DataSetModel *source = rows.sourceModel();
    Writer out(path);
    if (!out.ok())
        return fail(QStringLiteral("workbook could not be created"));

    // Without an active dataset, only the captions are written.
    const ClientDataSet *ds = source ? source->dataSet() : nullptr;
    const bool hasData = ds && ds->isActive();
    lxw_format *bold = out.numberFormat(QString(), true);

    // Per column: dataset field and the spreadsheet format of its values.
    struct Out {
        int column;
        int field;
        lxw_format *format;
    };
    QList<Out> cols;
    for (int i = 0; i < columns.size(); ++i) {
        const int c = columns[i].column;
        out.text(0, i, rows.headerData(c, Qt::Horizontal).toString(), bold);
        if (columns[i].width > 0)
            out.width(i, columns[i].width / 7.0);
        // A column with no dataset field (-1) gets only its caption, with no values and no
        // summaries.
        const int f = hasData ? source->fieldIndex(c) : -1;
        lxw_format *format = nullptr;
        if (f >= 0) {
            const FieldInfo &info = ds->field(f);
            switch (info.kind) {
            case FieldKind::Float:
            case FieldKind::Integer:
            case FieldKind::LargeInt:
                // A number field with no display format keeps the general format (null).
                if (!info.displayFormat.isEmpty())
                    format = out.numberFormat(spreadsheetNumberFormat(info.displayFormat));
                break;
            // Dates use a fixed day.month.year format, whatever the field's display format.
            case FieldKind::Date: format = out.numberFormat(QStringLiteral("dd.mm.yyyy")); break;
            case FieldKind::DateTime: format = out.numberFormat(QStringLiteral("dd.mm.yyyy hh:mm:ss")); break;
            default: break;
            }
        }
        cols.append({c, f, format});
    }

    // For each column bound to a field, the first summary whose field matches (ignoring case)
    // fills the cell, and group -1 asks for the grand total. Counts are always bold, sums fall
    // back to bold when the column has no format, and other kinds use the column format.
    auto summaryCells = [&](int line, int group) {
        const auto &summaries = rows.summaries();
        for (int i = 0; i < cols.size(); ++i) {
            if (cols[i].field < 0)
                continue;
            const QString &field = source->column(cols[i].column).field;
            for (int s = 0; s < summaries.size(); ++s) {
                if (summaries[s].field.compare(field, Qt::CaseInsensitive) != 0)
                    continue;
                lxw_format *format = summaries[s].kind == SummaryKind::Count ? bold : cols[i].format;
                if (summaries[s].kind == SummaryKind::Sum && !format)
                    format = bold;
                out.number(line, i, rows.summaryValue(s, group), format);
                break; // one value per cell
            }
        }
    };

    // Row 0 holds the captions.
    int line = 1;
    if (hasData) {
        const Table &t = ds->table();
        const QString groupCaption = [&] {
            // Uses the caption of the column showing the group field, or the field name when no
            // column shows it.
            const int c = source->columnOfField(rows.groupField());
            return c >= 0 ? source->column(c).headerText() : rows.groupField();
        }();
        rows.forEachExportRow([&](GridRowKind kind, int n) {
            if (kind == GridRowKind::GroupHeader) {
                // A group header takes the first cell as "caption : key", and here n is the group
                // index.
                out.text(line++, 0, QStringLiteral("%1 : %2").arg(groupCaption, rows.groupKey(n)), bold);
                return;
            }
            if (kind == GridRowKind::GroupFooter) {
                summaryCells(line++, n);
                return;
            }
            for (int i = 0; i < cols.size(); ++i) {
                const int f = cols[i].field;
                // For data rows n is the dataset row; null values stay blank.
                if (f < 0 || t.isNull(n, f))
                    continue;
                switch (t.column(f).type) {
                case ColumnType::Int32:
                case ColumnType::Int64:
                case ColumnType::Bool: out.number(line, i, double(t.integer(n, f)), cols[i].format); break;
                case ColumnType::Double: out.number(line, i, t.real(n, f), cols[i].format); break;
                case ColumnType::Date:
                    // Spreadsheet dates start in 1900, so earlier dates are written as the
                    // dataset's display text.
                    if (t.date(n, f).year() >= 1900)
                        out.date(line, i, t.date(n, f).startOfDay(), cols[i].format);
                    else
                        out.text(line, i, ds->displayText(n, f));
                    break;
                case ColumnType::DateTime:
                    if (t.dateTime(n, f).date().year() >= 1900)
                        out.date(line, i, t.dateTime(n, f), cols[i].format);
                    else
                        out.text(line, i, ds->displayText(n, f));
                    break;
                case ColumnType::String: out.text(line, i, t.string(n, f)); break;
                case ColumnType::Blob: break;
                }
            }
            // The line advances for every data row, even one whose cells all stayed blank.
            ++line;
        });
        // The grand footer line is written only when summaries are set.
        if (!rows.summaries().isEmpty())
            summaryCells(line++, -1);
    }

    const lxw_error result = out.close();
    if (result != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(result)));
    return true;
}

QString GridExcelExport::fileName(const QString &chosen)
{
    // Names that already end in ".xlsx", in any case, are returned unchanged.
    if (chosen.isEmpty() || chosen.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return chosen;
    // Excel refuses, or warns about, a workbook whose extension names
    // another format; only the extension of the name itself counts.
    static const QRegularExpression excelExtension(QStringLiteral("\\.xls[a-z]?$|\\.$"),
                                                   QRegularExpression::CaseInsensitiveOption);
    QString name = chosen;
    // Only the last path segment is matched, so a directory name is never touched. For example
    // "report.xlsm" becomes "report.xlsx", "report." becomes "report.xlsx" and "data.csv" becomes
    // "data.csv.xlsx".
    const QRegularExpressionMatch m = excelExtension.match(name.section(u'/', -1));
    if (m.hasMatch())
        name.chop(m.capturedLength());
    return name + QStringLiteral(".xlsx");
}

} // namespace kolvar
