/*
 * Imports one file into the database as a named import kind, or, for the picture kind, a folder or
 * .zip of pictures, and reports the outcome in an ImportReport. run chooses the kind, hashes the
 * file, reads the header with its own reader and maps it to the kind's columns, then settles the
 * decimal separator. check then reads every row without writing, recording rejections, duplicate
 * keys and the keys it saw. apply reads the file again, skips the lines check rejected, and
 * compares rows with the stored table in batches, or per key group for grouped kinds, writing
 * inserts and updates; in replace mode it then withdraws missing rows. The passes share m_seen,
 * m_rejectedLines, m_mapped, m_headerOf and m_decimal, so they must run in that order.
 */
#include "importer.h"

#include "importkinds.h"
#include "numbers.h"
#include "tablereader.h"

#include <methods/authpassword.h>
#include <pricing/fiyat.h>
#include <storage/aramametni.h>
#include <storage/database.h>
#include <storage/imports.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QSet>

#include <optional>

#include <zip.h>

namespace kolvar::server::exchange {

QString ImportReport::rejectionText(const ImportRejection &r)
{
    QString t = QStringLiteral("line %1").arg(r.line);
    // The column part is left out when no column was named, as for a faulted cell that lies
    // outside the mapped columns.
    if (!r.column.isEmpty())
        t += QStringLiteral(", column %1").arg(r.column);
    // Only a null value is left out. Callers of reject pass QString() when there is no value,
    // while an empty but non-null value still prints as ''.
    if (!r.value.isNull())
        t += QStringLiteral(": value '%1'").arg(r.value);
    return t + QStringLiteral(": ") + r.reason;
}

// Serialises the report. Every rejection keeps all four fields, and the "error" key appears only
// when a fatal error stopped the import.
QJsonObject ImportReport::toJson() const
{
    QJsonArray rows;
    for (const ImportRejection &r : rejections)
        rows.append(QJsonObject{{QStringLiteral("line"), r.line},
                                {QStringLiteral("column"), r.column},
                                {QStringLiteral("value"), r.value},
                                {QStringLiteral("reason"), r.reason}});
    // sha256 holds hex text, because run stores the digest through toHex, so fromLatin1 is enough.
    QJsonObject o{{QStringLiteral("new"), added},
                  {QStringLiteral("changed"), changed},
                  {QStringLiteral("unchanged"), unchanged},
                  {QStringLiteral("withdrawn"), withdrawn},
                  {QStringLiteral("rejected"), rejected},
                  {QStringLiteral("written"), written},
                  {QStringLiteral("sha256"), QString::fromLatin1(sha256)},
                  {QStringLiteral("warnings"), QJsonArray::fromStringList(warnings)},
                  {QStringLiteral("rejections"), rows}};
    if (!fatal.isEmpty())
        o.insert(QStringLiteral("error"), fatal);
    return o;
}

// Lists the kind names in the order of importKindTable; run puts them into the message for an
// unknown kind.
QStringList importKinds()
{
    QStringList names;
    for (const ImportKind &k : importKindTable())
        names << k.name;
    return names;
}

namespace {

// Rows per write transaction on SQLite: short enough that a basket change
// waiting for the write lock waits a few dozen milliseconds, not seconds.
constexpr int kBatch = 1000;

// Stock columns whose values feed both the search text and the compacted code list. applyRows
// reads them in this order, and buildTable asks for the ones the file does not write as extra
// stored values.
const QStringList kStockCodeColumns{QStringLiteral("barkod"),      QStringLiteral("oem1"),
                                    QStringLiteral("oem2"),        QStringLiteral("oem3"),
                                    QStringLiteral("oem4"),        QStringLiteral("oemno"),
                                    QStringLiteral("ureticikodu"), QStringLiteral("finishkod")};
// Stock columns that feed only the search text, placed after the codes above.
const QStringList kStockTextColumns{QStringLiteral("adi"), QStringLiteral("digeradi"),
                                    QStringLiteral("marka"), QStringLiteral("model"),
                                    QStringLiteral("anagrup")};
// Account columns that are joined with spaces and folded into the account's search text.
const QStringList kAccountTextColumns{QStringLiteral("carikod"), QStringLiteral("cariadi"),
                                      QStringLiteral("il")};

// Ties a header cell of the file to the kind's column it was recognised as; mapHeader adds one per
// recognised cell, in file order.
struct Mapped {
    int file = 0; // the cell's index in a row
    const ImportColumn *col = nullptr;
};

// One row after parse. cells holds an invalid QVariant for every empty mapped cell, and key holds
// one value per key target in the kind's order. keyOk is false when any key part is missing or is
// empty text.
struct Parsed {
    qint64 line = 0;
    QVariantList key;
    QHash<QString, QVariant> cells; // by column name; resolved references by target
    bool keyOk = false;
};

// In the users kind, tip 1 and 2 are the representative kinds that need satici_no; every other tip
// is checked as a dealer that needs cari_kodu.
bool isRepresentativeKind(int tip)
{
    return tip == 1 || tip == 2;
}

// Carries one import from start to report; runImport builds it, runs it once and drops it. Each
// pass opens the file afresh through open, so no reader state carries over from one pass to the
// next.
class Importer
{
public:
    // db is held by reference and must outlive the importer; the options are copied.
    Importer(const Database &db, const QString &path, const ImportOptions &o) : m_db(db), m_path(path), m_o(o)
    {}

    ImportReport run();

private:
    std::unique_ptr<TableReader> open(QString *error) const;
    bool mapHeader(const RawRow &header);
    std::optional<QChar> detectDecimal();
    void check();
    void apply();
    void applyRows(QList<Parsed> &batch);
    void applyGroups(const QList<QList<Parsed>> &groups);
    void applyInvoice(const QList<Parsed> &rows);
    void applyOrderStates(const QList<Parsed> &rows);
    void withdrawMissing();
    void importPictures();

    bool parse(const RawRow &raw, Parsed &p);
    void reject(qint64 line, const QString &column, const QString &value, const QString &reason);
    QVariant resolve(const ImportColumn &c, const QString &value, qint64 line, bool *ok);
    void checkStocksExist(QList<Parsed> &pending);
    void say(const QString &text) const
    {
        if (m_o.progress)
            m_o.progress(text);
    }
    // Runs work inside one transaction that commits when the work returns, or bare in a dry run.
    void inBatch(const std::function<void()> &work);
    const ImportColumn *column(const QString &target);

    const Database &m_db;
    QString m_path;
    ImportOptions m_o;
    const ImportKind *m_kind = nullptr;
    ImportReport m_r;
    QChar m_decimal;
    QList<Mapped> m_mapped;
    // Rejections show the file's own header text, so a column matched through an alias is reported
    // as the user wrote it.
    QHash<QString, QString> m_headerOf; // column name → the file's own header
    ImportTable m_table;
    // check fills this with every key it accepted first, whether the row was good or bad, and
    // withdrawMissing treats those keys as present. importPictures uses it instead to map a stock
    // code to its file number.
    QHash<QString, qint64> m_seen; // key text → its first line
    // Lines with at least one rejection. The report counts each such line once, and apply skips
    // them.
    QSet<qint64> m_rejectedLines;
    // Reference lookups keyed by reference kind and cell text. Misses are cached as invalid
    // values, so an unknown account is queried once but rejected on every line that names it.
    QHash<QString, QVariant> m_refCache;
    // Null results are cached as well, for targets that have no column.
    QHash<QString, const ImportColumn *> m_columnOf; // by target, for every row of a batch
    // Orders met while resolving order references; parse reads them back for its order-states
    // checks.
    QHash<qint64, OrderState> m_orders;
    // True when the header has at least one line column; this decides whether required line
    // columns may be left empty.
    bool m_hasLines = false;
};

// Opens the table file with the sheet option; on failure it returns null and sets *error.
std::unique_ptr<TableReader> Importer::open(QString *error) const
{
    return openTableFile(m_path, m_o.sheet, error);
}

void Importer::reject(qint64 line, const QString &column, const QString &value, const QString &reason)
{
    if (!m_rejectedLines.contains(line)) {
        m_rejectedLines.insert(line);
        ++m_r.rejected;
    }
    // A column name the header mapped is shown as the file's own header. Any other name is shown
    // as given, such as satici_no from a cross-cell rule when the file lacks that column.
    m_r.rejections.append({line, m_headerOf.value(column, column), value, reason});
}

// Matches each non-empty header cell to a column through headerKey of the column's name or any of
// its aliases. Two cells that map to one column, or a required column that is absent, fail the
// import with a fatal message. Unrecognised headers only produce a warning.
bool Importer::mapHeader(const RawRow &header)
{
    QHash<QString, const ImportColumn *> byKey;
    for (const ImportColumn &c : m_kind->columns) {
        // When an alias gives the same headerKey as another column's name or alias, the later
        // column in the kind wins, because insert replaces the earlier entry.
        byKey.insert(headerKey(c.name), &c);
        for (const QString &a : c.aliases)
            byKey.insert(headerKey(a), &c);
    }
    QSet<const ImportColumn *> taken;
    QStringList unknown;
    // The cell index i is kept in Mapped, so a column's position in each data row is taken to be
    // its position in the header.
    for (int i = 0; i < header.cells.size(); ++i) {
        const QString h = header.cells[i].trimmed();
        if (h.isEmpty())
            continue;
        const ImportColumn *c = byKey.value(headerKey(h));
        if (!c) {
            unknown << h;
            continue;
        }
        if (taken.contains(c)) {
            m_r.fatal = QStringLiteral("line 1: the column %1 is given twice").arg(c->name);
            return false;
        }
        taken.insert(c);
        m_mapped.append({i, c});
        m_headerOf.insert(c->name, h);
        m_hasLines = m_hasLines || c->line;
    }
    if (!unknown.isEmpty())
        m_r.warnings << QStringLiteral("unknown columns ignored: %1").arg(unknown.join(QLatin1String(", ")));
    QStringList missing;
    // Required columns are checked by pointer, so a required column given through an alias counts
    // as present.
    for (const ImportColumn &c : m_kind->columns)
        if (c.required && !taken.contains(&c))
            missing << c.name;
    if (!missing.isEmpty()) {
        m_r.fatal =
            QStringLiteral("line 1: missing required column %1").arg(missing.join(QLatin1String(", ")));
        return false;
    }
    return true;
}

// Reads the decimal columns once: a file that writes "1,5" and "2.5" is
// refused, as is one whose only numbers could be read either way ("1.250").
std::optional<QChar> Importer::detectDecimal()
{
    // A fresh reader is used, and its first row is the header. Only mapped Decimal columns count
    // and faulted rows are skipped. Clear comma or point evidence outweighs ambiguous cells, so
    // "1.250" on one line and "2,5" on another yield ','. An empty file, or one without decimal
    // columns, yields '.' without looking further.
    QString error;
    auto reader = open(&error);
    RawRow row;
    if (!reader || !reader->next(row))
        return QChar(u'.');
    QList<int> cols;
    for (const Mapped &m : std::as_const(m_mapped))
        if (m.col->type == ColumnType::Decimal)
            cols << m.file;
    if (cols.isEmpty())
        return QChar(u'.');
    qint64 commaLine = 0, pointLine = 0, ambiguousLine = 0;
    while (reader->next(row) && !(commaLine && pointLine)) {
        if (!row.fault.isEmpty())
            continue;
        for (int c : std::as_const(cols)) {
            if (c >= row.cells.size())
                continue;
            switch (decimalEvidence(row.cells[c])) {
            case DecimalEvidence::Comma:
                if (!commaLine)
                    commaLine = row.line;
                break;
            case DecimalEvidence::Point:
                if (!pointLine)
                    pointLine = row.line;
                break;
            case DecimalEvidence::Either:
                if (!ambiguousLine)
                    ambiguousLine = row.line;
                break;
            case DecimalEvidence::None: break;
            }
        }
    }
    if (commaLine && pointLine) {
        m_r.fatal = QStringLiteral("the decimal separator is ambiguous: line %1 reads ',' and line %2 '.'; "
                                   "give --decimal")
                        .arg(commaLine)
                        .arg(pointLine);
        return std::nullopt;
    }
    if (commaLine)
        return QChar(u',');
    if (pointLine)
        return QChar(u'.');
    if (ambiguousLine) {
        m_r.fatal = QStringLiteral("the decimal separator is ambiguous: line %1 can be read with ',' or '.'; "
                                   "give --decimal")
                        .arg(ambiguousLine);
        return std::nullopt;
    }
    return QChar(u'.');
}

// Checks that a cell names an existing account, representative, cargo kind or order, and returns
// the value to store: the account number found for the code, or the cell as a number for the other
// kinds. Stock and no-reference columns get the text back unchanged, uncached and never rejected.
// On a miss *ok is false and the line is rejected.
QVariant Importer::resolve(const ImportColumn &c, const QString &value, qint64 line, bool *ok)
{
    *ok = true;
    // The cache key is the reference kind's number, a colon and the text, so the same text under
    // two reference kinds is cached separately.
    const QString cacheKey = QString::number(int(c.ref)) + u':' + value;
    auto hit = m_refCache.constFind(cacheKey);
    QVariant v;
    if (hit != m_refCache.cend()) {
        v = *hit;
    } else {
        switch (c.ref) {
        case Reference::Account: {
            const auto found = accountNumbers(m_db, {value});
            v = found.contains(value) ? QVariant(found.value(value)) : QVariant();
            break;
        }
        case Reference::Representative:
            // toLongLong gives 0 for text that is not a number, so such a cell is looked up as 0.
            v = rowExists(m_db, QStringLiteral("saticilar"), QStringLiteral("satici_no"), value.toLongLong())
                    ? QVariant(value.toLongLong())
                    : QVariant();
            break;
        case Reference::CargoKind:
            v = rowExists(m_db, QStringLiteral("kargo_cinsleri"), QStringLiteral("id"), value.toLongLong())
                    ? QVariant(value.toLongLong())
                    : QVariant();
            break;
        case Reference::Order: {
            const qint64 idno = value.toLongLong();
            // The order's state is kept in m_orders for the delivered-quantity checks in parse;
            // orders that were not found are not stored there.
            OrderState s = orderState(m_db, idno);
            v = s.exists ? QVariant(idno) : QVariant();
            if (s.exists)
                m_orders.insert(idno, std::move(s));
            break;
        }
        case Reference::Stock:
        // These return before the cache insert, so nothing is cached for them.
        case Reference::None: return value;
        }
        m_refCache.insert(cacheKey, v);
    }
    if (!v.isValid()) {
        *ok = false;
        // Built once, with a reason for each reference kind that can miss.
        static const QHash<int, QString> what{
            {int(Reference::Account), QStringLiteral("unknown account")},
            {int(Reference::Representative), QStringLiteral("unknown representative")},
            {int(Reference::CargoKind), QStringLiteral("unknown cargo kind")},
            {int(Reference::Order), QStringLiteral("unknown order")}};
        reject(line, c.name, value, what.value(int(c.ref)));
    }
    return v;
}

// One row checked: every cell parsed as its column's type, references
// resolved, the key taken. False when anything was rejected.
bool Importer::parse(const RawRow &raw, Parsed &p)
{
    // The line is set before anything else, so rejections of a faulted row still name it.
    p.line = raw.line;
    // A row the reader marked faulty, such as one with invalid UTF-8 or one that is too long, gets
    // one rejection and no cells. keyOk stays false, so check neither tracks its key nor queues
    // it.
    if (!raw.fault.isEmpty()) {
        // Finds the mapped column that was read from the faulted cell. mi equals m_mapped.size()
        // when that cell is not mapped or faultColumn is -1, and the rejection then names no
        // column.
        const int mi = int(std::find_if(m_mapped.cbegin(), m_mapped.cend(),
                                        [&](const Mapped &m) { return m.file == raw.faultColumn; }) -
                           m_mapped.cbegin());
        reject(raw.line, mi < m_mapped.size() ? m_mapped[mi].col->name : QString(), QString(), raw.fault);
        return false;
    }
    bool good = true;
    for (const Mapped &m : std::as_const(m_mapped)) {
        const ImportColumn &c = *m.col;
        // Cells past the end of a short row count as empty.
        const QString cell = m.file < raw.cells.size() ? raw.cells[m.file].trimmed() : QString();
        const bool secret = c.name == u"sifre";
        // Password cells appear as *** in every rejection of this column.
        const QString shown = secret ? QStringLiteral("***") : cell;
        if (cell.isEmpty()) {
            // A required line column may be empty when the file has no line columns at all. The
            // invalid QVariant stored for an empty cell later becomes defaultFor or the stored
            // value in applyRows.
            if (c.required && !(c.line && !m_hasLines)) {
                reject(raw.line, c.name, QString(), QStringLiteral("required value missing"));
                good = false;
            }
            p.cells.insert(c.name, QVariant());
            continue;
        }
        QString error;
        QVariant v;
        switch (c.type) {
        case ColumnType::Text:
            v = c.upper ? cell.toUpper() : cell;
            // Choices are matched after AramaKatla folding, and the folded form is what gets
            // stored, replacing any upper-casing.
            if (!c.choices.isEmpty()) {
                const QString folded = AramaKatla(cell);
                if (!c.choices.contains(folded))
                    error = QStringLiteral("must be one of %1").arg(c.choices.join(QLatin1String(", ")));
                v = folded;
            }
            break;
        case ColumnType::Integer: {
            bool ok = false;
            const qint64 n = cell.toLongLong(&ok);
            // toLongLong fails on text such as "1.0" or "1 000". min and max are doubles, and the
            // range message prints them with up to 15 significant digits.
            if (!ok)
                error = QStringLiteral("not a whole number");
            else if (double(n) < c.min || double(n) > c.max)
                error = QStringLiteral("out of range %1..%2").arg(c.min, 0, 'g', 15).arg(c.max, 0, 'g', 15);
            v = n;
            break;
        }
        case ColumnType::Decimal: {
            // parseDecimal uses the separator settled in run, taken either from --decimal or from
            // detectDecimal.
            const std::optional<double> d = parseDecimal(cell, m_decimal);
            // Below the minimum, a negative value reads "negative" and any other reads "below
            // min": min 1 and value 0.5 give "below 1".
            if (!d)
                error = QStringLiteral("not a number with the decimal separator '%1'").arg(m_decimal);
            else if (*d < c.min)
                error = *d < 0 ? QStringLiteral("negative") : QStringLiteral("below %1").arg(c.min);
            else if (*d > c.max)
                error = QStringLiteral("above %1").arg(c.max, 0, 'g', 15);
            v = d.value_or(0);
            break;
        }
        case ColumnType::Flag: {
            const std::optional<bool> f = parseFlag(cell);
            if (!f)
                error = QStringLiteral("not a yes/no value (1/0, E/H)");
            // Flags are stored as the integers 1 and 0.
            v = f.value_or(false) ? 1 : 0;
            break;
        }
        case ColumnType::Date: {
            const QString d = parseDate(cell);
            if (d.isEmpty())
                error = QStringLiteral("not a date (YYYY-MM-DD or DD.MM.YYYY)");
            v = d;
            break;
        }
        }
        // A type error ends this column: no reference is resolved and no cell is added. If the
        // column is part of the key, keyOk then becomes false.
        if (!error.isEmpty()) {
            reject(raw.line, c.name, shown, error);
            good = false;
            continue;
        }
        if (c.ref != Reference::None) {
            bool ok = false;
            // The reference is resolved from the trimmed text, not from v, so the stored value is
            // whatever resolve returns.
            v = resolve(c, cell, raw.line, &ok);
            if (!ok) {
                good = false;
                continue;
            }
        }
        p.cells.insert(c.name, v);
    }

    // The key, in the table's key order.
    p.keyOk = true;
    // The key is built even when the row was rejected, so check can still spot duplicate keys
    // among bad rows. Each target is searched among all the kind's columns, and a target without a
    // column gives an invalid part.
    for (const QString &target : m_kind->keyTargets) {
        const auto col = std::find_if(m_kind->columns.cbegin(), m_kind->columns.cend(),
                                      [&](const ImportColumn &c) { return c.target == target; });
        const QVariant v = col == m_kind->columns.cend() ? QVariant() : p.cells.value(col->name);
        if (!v.isValid() || v.toString().isEmpty())
            p.keyOk = false;
        // Exchange-rate keys get a kur_ prefix and lower case, so USD becomes kur_usd.
        p.key << (m_kind->name == u"exchange-rates"
                      ? QVariant(QStringLiteral("kur_") + v.toString().toLower())
                      : v);
    }

    // Rules between the cells of one row.
    if (m_kind->name == u"users" && good) {
        // Cross-cell rules run only when every cell passed, so a row with a type error is not
        // rejected a second time here.
        const int tip = p.cells.value(QStringLiteral("tip")).toInt();
        if (isRepresentativeKind(tip) && !p.cells.value(QStringLiteral("satici_no")).isValid()) {
            reject(raw.line, QStringLiteral("satici_no"), QString(),
                   QStringLiteral("a representative needs satici_no"));
            good = false;
        }
        if (!isRepresentativeKind(tip) && !p.cells.value(QStringLiteral("cari_kodu")).isValid()) {
            reject(raw.line, QStringLiteral("cari_kodu"), QString(),
                   QStringLiteral("a dealer needs cari_kodu"));
            good = false;
        }
    }
    // For order-states, a delivered quantity may not exceed the total the order lists for that
    // stock. Lines of stock X ordered 3 and 2 allow up to 5, and 5.5 is rejected. Codes compare
    // without case, and 1e-9 absorbs rounding.
    if (m_kind->name == u"order-states" && good) {
        const qint64 idno = p.key.value(0).toLongLong();
        const QString code = p.cells.value(QStringLiteral("stok_kodu")).toString();
        const QVariant delivered = p.cells.value(QStringLiteral("teslim_edilen"));
        if (!code.isEmpty()) {
            // An order that is not in m_orders gets an empty state through operator[], so every
            // code is then reported as not a line of it.
            const OrderState &s = m_orders[idno];
            double ordered = 0;
            bool found = false;
            for (const OrderLineState &l : s.lines)
                if (l.barkod.compare(code, Qt::CaseInsensitive) == 0) {
                    ordered += l.miktar;
                    found = true;
                }
            if (!found) {
                reject(raw.line, QStringLiteral("stok_kodu"), code,
                       QStringLiteral("not a line of order %1").arg(idno));
                good = false;
            } else if (delivered.toDouble() > ordered + 1e-9) {
                reject(raw.line, QStringLiteral("teslim_edilen"), delivered.toString(),
                       QStringLiteral("more than the %1 ordered").arg(ordered));
                good = false;
            }
        } else if (delivered.isValid()) {
            // A delivered quantity without a stock code is refused, since there is no line to put
            // it on.
            reject(raw.line, QStringLiteral("stok_kodu"), QString(),
                   QStringLiteral("a delivered quantity needs the line's stock code"));
            good = false;
        }
    }
    return good;
}

// Looks up the first key part of each pending row as a stock code in one query, and rejects the
// rows whose stock does not exist. pending is emptied either way, so the caller can keep filling
// it.
void Importer::checkStocksExist(QList<Parsed> &pending)
{
    if (pending.isEmpty())
        return;
    QStringList codes;
    for (const Parsed &p : std::as_const(pending))
        codes << p.key.value(0).toString();
    const QHash<QString, qint64> found = stockNumbers(m_db, codes);
    for (const Parsed &p : std::as_const(pending)) {
        if (!found.contains(p.key.value(0).toString()))
            reject(p.line, QStringLiteral("stok_kodu"), p.key.value(0).toString(),
                   QStringLiteral("unknown stock"));
    }
    pending.clear();
}

// The first pass: every row read and checked, nothing written.
void Importer::check()
{
    QString error;
    auto reader = open(&error);
    RawRow row;
    // run already mapped the header, but this reader starts over, so its first row is skipped.
    reader->next(row); // the header, read before
    QList<Parsed> pendingStocks;
    // Grouped kinds repeat a key over the rows of one group, so duplicates are refused only for
    // ungrouped kinds and for order-states. The order-states key is widened with the folded stock
    // code after a 0x1f separator.
    const bool grouped = m_kind->shape == KindShape::Grouped;
    // Update-only stock kinds must name stocks that already exist. Their good rows are queued and
    // checked kBatch at a time.
    const bool stockKeyed = m_kind->updateOnly && m_kind->table == u"stoklar";
    qint64 n = 0;
    while (reader->next(row)) {
        if (++n % 100000 == 0)
            say(QStringLiteral("%1 rows checked").arg(n));
        Parsed p;
        const bool good = parse(row, p);
        // A row without a full key is neither duplicate-checked nor remembered, so in replace mode
        // it cannot keep a stored row from being withdrawn.
        if (!p.keyOk)
            continue;
        QString keyText = importKeyText(p.key);
        if (m_kind->name == u"order-states") {
            const QString code = p.cells.value(QStringLiteral("stok_kodu")).toString();
            keyText += QChar(0x1f) + AramaKatla(code);
        }
        if (!grouped || m_kind->name == u"order-states") {
            const auto it = m_seen.constFind(keyText);
            if (it != m_seen.cend()) {
                // A duplicate is reported on the kind's first column, with the last key part as
                // its value, and cites the line that first had the key; that first occurrence
                // stays valid.
                reject(p.line, m_kind->columns.first().name, p.key.constLast().toString(),
                       QStringLiteral("also on line %1").arg(*it));
                continue;
            }
        }
        // Bad rows are remembered too, so a stored row is not withdrawn just because its line in
        // the file was rejected.
        m_seen.insert(keyText, p.line);
        if (good && stockKeyed) {
            pendingStocks << p;
            if (pendingStocks.size() >= kBatch)
                checkStocksExist(pendingStocks);
        }
    }
    checkStocksExist(pendingStocks);
    // A read error found by the reader becomes fatal, and run then does not call apply.
    if (!reader->error().isEmpty()) {
        m_r.fatal = QStringLiteral("line %1: %2").arg(reader->errorLine()).arg(reader->error());
        return;
    }
}

// In a dry run the work runs with no transaction, since it writes nothing; otherwise the
// transaction commits when the work returns.
void Importer::inBatch(const std::function<void()> &work)
{
    if (m_o.dryRun) {
        work();
        return;
    }
    Transaction tx(m_db);
    work();
    tx.commit();
}

// Decides whether a stored value equals the value the file wants, so unchanged rows are not
// written. If either side is null or invalid, both are compared as text with null as empty: NULL
// equals '', but a NULL number does not equal 0, since "0" is not empty. Doubles compare with a
// relative tolerance, whole numbers as 64-bit integers, and anything else as text.
bool sameValue(const QVariant &stored, const QVariant &wanted)
{
    const bool storedNull = !stored.isValid() || stored.isNull();
    const bool wantedNull = !wanted.isValid() || wanted.isNull();
    if (storedNull || wantedNull) // a null number reads "0"; NULL and '' are one "nothing"
        return (storedNull ? QString() : stored.toString()) == (wantedNull ? QString() : wanted.toString());
    if (wanted.typeId() == QMetaType::Double) {
        const double a = stored.toDouble(), b = wanted.toDouble();
        // The tolerance is 1e-9 times the wanted value, with a floor of 1e-9: for 1000 it is 1e-6,
        // and for 0.5 it is 1e-9.
        return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
    }
    if (wanted.typeId() == QMetaType::LongLong || wanted.typeId() == QMetaType::Int)
        return stored.toLongLong() == wanted.toLongLong();
    return stored.toString() == wanted.toString();
}

// The columns a file writes: its own cells, the kind's derived columns and
// the flag that brings a withdrawn row back.
void buildTable(const ImportKind &kind, const QList<Mapped> &mapped, ImportTable &t)
{
    t.table = kind.table;
    t.key = kind.keyTargets;
    t.lookup = kind.lookup;
    t.id = kind.id;
    t.activeColumn = kind.activeColumn;
    t.withdrawnIsOne = kind.withdrawnIsOne;
    // Line columns, columns without a target and key columns are left out. Key values are written
    // from the key itself, ahead of these columns.
    for (const Mapped &m : mapped) {
        if (m.col->line || m.col->target.isEmpty() || kind.keyTargets.contains(m.col->target))
            continue;
        t.columns << m.col->target;
    }
    // Stocks and accounts always rewrite their search text ara. The source columns of that text
    // that the file does not write become extra, so applyRows can read their stored values back.
    if (kind.name == u"stocks") {
        t.columns << QStringLiteral("ara");
        for (const QString &c : kStockCodeColumns + kStockTextColumns)
            if (!t.columns.contains(c) && !t.key.contains(c))
                t.extra << c;
    }
    if (kind.name == u"accounts") {
        t.columns << QStringLiteral("ara");
        for (const QString &c : kAccountTextColumns)
            if (!t.columns.contains(c) && !t.key.contains(c))
                t.extra << c;
    }
    // The password hash becomes a written column only when the file has a sifre column, so a users
    // file without passwords leaves hashes alone.
    if (kind.name == u"users" &&
        std::any_of(mapped.cbegin(), mapped.cend(), [](const Mapped &m) { return m.col->name == u"sifre"; }))
        t.columns << QStringLiteral("sifre_hash");
    if (kind.name == u"statement")
        t.columns << QStringLiteral("belge");
    if (kind.name == u"invoices")
        t.columns << QStringLiteral("matrah") << QStringLiteral("toplamindirim") << QStringLiteral("kdvtutar")
                  << QStringLiteral("toplam");
    // The active column is always written, so a withdrawn row that appears in the file becomes
    // active again.
    if (!kind.activeColumn.isEmpty() && !t.columns.contains(kind.activeColumn))
        t.columns << kind.activeColumn;
}

// The value written when the file has the column but this row leaves it empty: a null integer for
// references, zero for numbers and flags, and an empty (not null) string for text and dates.
QVariant defaultFor(const ImportColumn &c)
{
    if (c.ref != Reference::None)
        return QVariant(QMetaType::fromType<qint64>());
    switch (c.type) {
    case ColumnType::Integer: return qint64(0);
    case ColumnType::Decimal: return 0.0;
    case ColumnType::Flag: return 0;
    case ColumnType::Text:
    case ColumnType::Date: return QString(u""_qs);
    }
    return {};
}

// Returns the first non-line column that writes the target, or null.
const ImportColumn *columnFor(const ImportKind &kind, const QString &target)
{
    for (const ImportColumn &c : kind.columns)
        if (!c.line && c.target == target)
            return &c;
    return nullptr;
}

// Caches columnFor per target, null results included, for the many valueOf calls in applyRows.
const ImportColumn *Importer::column(const QString &target)
{
    auto it = m_columnOf.constFind(target);
    if (it == m_columnOf.cend())
        it = m_columnOf.insert(target, columnFor(*m_kind, target));
    return *it;
}

// Compares one batch of parsed rows with the stored rows fetched in a single query, and counts
// each row as added, changed or unchanged. Inserts, updates, stock codes and collection movements
// are then written in one batch transaction.
void Importer::applyRows(QList<Parsed> &batch)
{
    QList<QVariantList> keys;
    keys.reserve(batch.size());
    for (const Parsed &p : std::as_const(batch))
        keys << p.key;
    const QHash<QString, StoredRow> stored = storedRows(m_db, m_table, keys);

    QList<QVariantList> inserts;
    QList<ImportUpdate> updates;
    QList<QPair<QString, QStringList>> codes; // key text → codes to write
    for (const Parsed &p : std::as_const(batch)) {
        const QString keyText = importKeyText(p.key);
        const auto s = stored.constFind(keyText);
        const bool exists = s != stored.cend();
        // Picks a target's value in this order: the file's cell when the file has the column (its
        // default when empty), then for an existing row its stored value from columns or extra,
        // then the key part with that target, else the column's default or an empty string. A
        // stocks file without marka keeps an existing stock's stored marka in its search text and
        // uses "" for a new stock.
        auto valueOf = [&](const QString &target) -> QVariant {
            const ImportColumn *c = column(target);
            if (c && m_headerOf.contains(c->name)) {
                const QVariant v = p.cells.value(c->name);
                return v.isValid() ? v : defaultFor(*c);
            }
            if (exists) {
                const int ci = int(m_table.columns.indexOf(target));
                if (ci >= 0)
                    return s->values.value(ci);
                const int ei = int(m_table.extra.indexOf(target));
                if (ei >= 0)
                    return s->extra.value(ei);
            }
            const int ki = int(m_table.key.indexOf(target));
            if (ki >= 0)
                return p.key.value(ki);
            return c ? defaultFor(*c) : QVariant(QString(u""_qs));
        };
        QVariantList values;
        values.reserve(m_table.columns.size());
        // Each table column gets a value in buildTable's order. ara, sifre_hash, belge and
        // exchange-rate values are computed here. The active column, when the file does not give
        // it, gets 0 if withdrawnIsOne and 1 otherwise, which marks the row active. Every other
        // column comes from valueOf.
        for (const QString &col : std::as_const(m_table.columns)) {
            // Builds the stock search text from codes and texts. The codes compacted by
            // KodSikistir, with empty and repeated results dropped, are kept with the row's key
            // text for writing.
            if (col == u"ara" && m_kind->name == u"stocks") {
                QStringList codeList, texts;
                for (const QString &c : kStockCodeColumns)
                    codeList << valueOf(c).toString();
                for (const QString &c : kStockTextColumns)
                    texts << valueOf(c).toString();
                values << StokAramaAnahtari(codeList, texts);
                QStringList compact;
                for (const QString &c : std::as_const(codeList)) {
                    const QString k = KodSikistir(c);
                    if (!k.isEmpty() && !compact.contains(k))
                        compact << k;
                }
                codes.append({keyText, compact});
            } else if (col == u"ara") {
                QStringList words;
                for (const QString &c : kAccountTextColumns)
                    words << valueOf(c).toString();
                values << KelimeKatla(words.join(u' '));
            } else if (col == m_kind->activeColumn &&
                       !(columnFor(*m_kind, col) && m_headerOf.contains(columnFor(*m_kind, col)->name))) {
                // A row in the file is active unless the file says otherwise.
                values << (m_kind->withdrawnIsOne ? 0 : 1);
            } else if (col == u"sifre_hash") {
                // An empty password, or one that verifies against the stored hash, keeps the
                // stored hash so the row still compares equal; otherwise a new hash is written. A
                // NULL stored hash is written back as ''.
                const QString password = p.cells.value(QStringLiteral("sifre")).toString();
                const QString old =
                    exists ? s->values.value(m_table.columns.indexOf(col)).toString() : QString();
                if (password.isEmpty() || (!old.isEmpty() && verifyPassword(password, old)))
                    values << (old.isNull() ? QString(u""_qs) : old);
                else
                    values << hashPassword(password);
            } else if (col == u"belge") {
                // The second key part picks the document table, FATURA or TAHSILAT. documentId is
                // asked with the third and first key parts, and a zero result or any other kind
                // writes NULL.
                const QString evrak = p.key.value(1).toString();
                const QString table = evrak == u"FATURA"     ? QStringLiteral("faturalar")
                                      : evrak == u"TAHSILAT" ? QStringLiteral("tahsilatlar")
                                                             : QString();
                qint64 belge = 0;
                if (!table.isEmpty())
                    belge = documentId(m_db, table, p.key.value(2).toString(), p.key.value(0).toLongLong());
                values << (belge ? QVariant(belge) : QVariant(QMetaType::fromType<qint64>()));
            } else if (m_kind->name == u"exchange-rates" && col == u"deger") {
                // Exchange-rate values are written as text with 12 significant digits, so 1.5
                // becomes "1.5".
                values << QString::number(valueOf(col).toDouble(), 'g', 12);
            } else {
                values << valueOf(col);
            }
        }
        if (!exists) {
            ++m_r.added;
            // A new row is written as its key values followed by the table columns, in the order
            // buildTable set.
            inserts << p.key + values;
            continue;
        }
        bool same = true;
        for (qsizetype i = 0; i < values.size() && same; ++i)
            same = sameValue(s->values.value(i), values[i]);
        if (same) {
            ++m_r.unchanged;
            // An unchanged stock needs no code rewrite, so its codes entry, which was appended
            // last for this key, is dropped.
            if (!codes.isEmpty() && codes.constLast().first == keyText)
                codes.removeLast();
            continue;
        }
        ++m_r.changed;
        // Codes are written again only when the search text moved (a code
        // changed) or the stock comes back from being withdrawn.
        if (!codes.isEmpty() && codes.constLast().first == keyText) {
            const int ai = int(m_table.columns.indexOf(QStringLiteral("ara")));
            if (!s->withdrawn && sameValue(s->values.value(ai), values.value(ai)))
                codes.removeLast();
        }
        updates.append({p.key, std::move(values)});
    }
    // A batch of unchanged rows is no write: the report's "written" says so.
    if (m_o.dryRun || (inserts.isEmpty() && updates.isEmpty()))
        return;
    // Inserts come before updates and before the id lookup, so new stocks already have ids when
    // their codes are replaced.
    inBatch([&] {
        insertImportRows(m_db, m_table, inserts);
        updateImportRows(m_db, m_table, updates);
        if (!codes.isEmpty()) {
            QList<QVariantList> codeKeys;
            for (const auto &c : std::as_const(codes))
                codeKeys << QVariantList{c.first};
            const QHash<QString, qint64> ids = importRowIds(m_db, m_table, codeKeys);
            QList<QPair<qint64, QStringList>> byStock;
            byStock.reserve(codes.size());
            for (const auto &[keyText, list] : std::as_const(codes))
                byStock.append({ids.value(keyText), list});
            replaceStockCodes(m_db, byStock);
        }
        // For collections, a movement is upserted only for rows that were inserted or changed in
        // this batch. The amount goes in the position where invoices pass 0.
        if (m_kind->name == u"collections") {
            QList<QVariantList> all;
            for (const Parsed &p : std::as_const(batch))
                all << p.key;
            const QHash<QString, qint64> ids = importRowIds(m_db, m_table, all);
            for (const Parsed &p : std::as_const(batch)) {
                const QString kt = importKeyText(p.key);
                if (!stored.contains(kt) || std::any_of(updates.cbegin(), updates.cend(),
                                                        [&](const auto &u) { return u.key == p.key; }))
                    upsertDocumentMovement(m_db, p.cells.value(QStringLiteral("cari_kodu")).toLongLong(),
                                           QStringLiteral("TAHSILAT"), p.key.value(0).toString(),
                                           p.cells.value(QStringLiteral("tarih")).toString(),
                                           p.cells.value(QStringLiteral("vade")).toString(),
                                           p.cells.value(QStringLiteral("aciklama")).toString(), 0,
                                           p.cells.value(QStringLiteral("tutar")).toDouble(), ids.value(kt),
                                           QStringLiteral("TL"));
            }
        }
        m_r.written = true;
    });
}

// Applies grouped rows 100 groups (kBatch / 10) per transaction. written is set only when a
// transaction added or changed something. A dry run calls the same work without transactions.
void Importer::applyGroups(const QList<QList<Parsed>> &groups)
{
    for (qsizetype start = 0; start < groups.size(); start += kBatch / 10) {
        const qsizetype end = qMin<qsizetype>(groups.size(), start + kBatch / 10);
        const qint64 writtenBefore = m_r.added + m_r.changed;
        auto work = [&] {
            for (qsizetype i = start; i < end; ++i) {
                if (m_kind->name == u"invoices")
                    applyInvoice(groups[i]);
                else
                    applyOrderStates(groups[i]);
            }
        };
        if (m_o.dryRun) {
            work();
            continue;
        }
        inBatch(work);
        if (m_r.added + m_r.changed > writtenBefore)
            m_r.written = true;
    }
}

// Writes one invoice from its group of rows: the first row gives the header cells, and each row
// gives a line whose amounts come from SatirHesapla. The sums of net, discount and kdv are rounded
// with ParaYuvarla, and toplam is the rounded sum of the rounded net and kdv. The invoice is
// unchanged only when the header values and every line, in order, compare equal.
void Importer::applyInvoice(const QList<Parsed> &rows)
{
    const Parsed &head = rows.first();
    auto cell = [&](const Parsed &p, const char *name) { return p.cells.value(QString::fromLatin1(name)); };
    QList<InvoiceLine> lines;
    double matrah = 0, indirim = 0, kdv = 0;
    QStringList codes;
    // Stock numbers for all line codes come from one query; a code without a stock leaves stokno
    // at its default.
    for (const Parsed &p : rows)
        if (!cell(p, "stok_kodu").toString().isEmpty())
            codes << cell(p, "stok_kodu").toString();
    const QHash<QString, qint64> stocks = stockNumbers(m_db, codes);
    for (const Parsed &p : rows) {
        InvoiceLine l;
        l.barkod = cell(p, "stok_kodu").toString();
        if (stocks.contains(l.barkod))
            l.stokno = stocks.value(l.barkod);
        l.stokadi = cell(p, "stok_adi").toString();
        l.marka = cell(p, "marka").toString();
        l.model = cell(p, "model").toString();
        l.oemno = cell(p, "oem_no").toString();
        l.birim = cell(p, "birim").toString();
        // A line without a unit is stored as ADET.
        if (l.birim.isEmpty())
            l.birim = QStringLiteral("ADET");
        l.miktar = cell(p, "miktar").toDouble();
        l.birimfiyat = cell(p, "birim_fiyat").toDouble();
        l.indirim1 = cell(p, "iskonto1").toDouble();
        l.indirim2 = cell(p, "iskonto2").toDouble();
        l.indirim3 = cell(p, "iskonto3").toDouble();
        l.kdv = cell(p, "kdv").toDouble();
        const SatirTutari t =
            SatirHesapla(l.miktar, l.birimfiyat, {l.indirim1, l.indirim2, l.indirim3, 0}, l.kdv);
        l.tutar = t.tutar;
        l.nettutar = t.netTutar;
        l.toplamindirim = t.indirimTutar;
        l.kdvtutar = t.vergiTutari;
        matrah += l.nettutar;
        indirim += l.toplamindirim;
        kdv += l.kdvtutar;
        lines << l;
    }
    matrah = ParaYuvarla(matrah);
    indirim = ParaYuvarla(indirim);
    kdv = ParaYuvarla(kdv);
    const double toplam = ParaYuvarla(matrah + kdv);

    QVariantList values;
    for (const QString &col : std::as_const(m_table.columns)) {
        if (col == u"matrah")
            values << matrah;
        else if (col == u"toplamindirim")
            values << indirim;
        else if (col == u"kdvtutar")
            values << kdv;
        else if (col == u"toplam")
            values << toplam;
        else {
            const ImportColumn *c = columnFor(*m_kind, col);
            const QVariant v = c ? head.cells.value(c->name) : QVariant();
            // A table column with no column definition keeps its invalid value, and an empty cell
            // gets the column's default.
            values << (v.isValid() || !c ? v : defaultFor(*c));
        }
    }
    const QHash<QString, StoredRow> stored = storedRows(m_db, m_table, {head.key});
    const auto s = stored.constFind(importKeyText(head.key));
    qint64 idno = 0;
    if (s == stored.cend()) {
        ++m_r.added;
    } else {
        idno = s->id;
        bool same = true;
        for (qsizetype i = 0; i < values.size() && same; ++i)
            same = sameValue(s->values.value(i), values[i]);
        const QList<InvoiceLine> old = invoiceLines(m_db, idno);
        // A different line count is a change even when the header is unchanged.
        same = same && old.size() == lines.size();
        for (qsizetype i = 0; same && i < lines.size(); ++i) {
            const InvoiceLine &a = old[i], &b = lines[i];
            same = a.barkod == b.barkod && a.stokadi == b.stokadi && a.marka == b.marka &&
                   a.model == b.model && a.oemno == b.oemno && a.birim == b.birim &&
                   sameValue(a.miktar, b.miktar) && sameValue(a.birimfiyat, b.birimfiyat) &&
                   sameValue(a.indirim1, b.indirim1) && sameValue(a.indirim2, b.indirim2) &&
                   sameValue(a.indirim3, b.indirim3) && sameValue(a.kdv, b.kdv);
        }
        if (same) {
            ++m_r.unchanged;
            return;
        }
        ++m_r.changed;
    }
    if (m_o.dryRun)
        return;
    if (idno == 0) {
        insertImportRows(m_db, m_table, {head.key + values});
        // A new invoice's id is read back by key after the insert, because replaceInvoiceLines and
        // the movement both need it.
        idno = importRowIds(m_db, m_table, {head.key}).value(importKeyText(head.key));
    } else {
        updateImportRow(m_db, m_table, head.key, values);
    }
    replaceInvoiceLines(m_db, idno, lines);
    // The invoice total goes in the position where collections pass 0. The currency is the kur
    // cell, or TL when it is empty.
    upsertDocumentMovement(m_db, cell(head, "cari_kodu").toLongLong(), QStringLiteral("FATURA"),
                           head.key.value(0).toString(), cell(head, "tarih").toString(),
                           cell(head, "vade").toString(), cell(head, "aciklama").toString(), toplam, 0, idno,
                           cell(head, "kur").toString().isEmpty() ? QStringLiteral("TL")
                                                                  : cell(head, "kur").toString());
}

// Applies one order's rows. The last non-empty durum among them sets the order state, and each
// row's delivered quantity is spread over the order's lines with that stock code. The order is
// read fresh from the database, and the whole group counts once as changed or unchanged.
void Importer::applyOrderStates(const QList<Parsed> &rows)
{
    const qint64 idno = rows.first().key.value(0).toLongLong();
    const OrderState s = orderState(m_db, idno);
    bool changed = false;
    std::optional<int> durum;
    for (const Parsed &p : rows)
        if (p.cells.value(QStringLiteral("durum")).isValid())
            durum = p.cells.value(QStringLiteral("durum")).toInt();
    if (durum && *durum != s.durum) {
        changed = true;
        if (!m_o.dryRun)
            setOrderState(m_db, idno, *durum);
    }
    // A stock on several lines of one order: the delivered quantity fills
    // them in line order.
    for (const Parsed &p : rows) {
        const QString code = p.cells.value(QStringLiteral("stok_kodu")).toString();
        if (code.isEmpty())
            continue;
        double left = p.cells.value(QStringLiteral("teslim_edilen")).toDouble();
        for (const OrderLineState &l : s.lines) {
            if (l.barkod.compare(code, Qt::CaseInsensitive) != 0)
                continue;
            // Delivering 5 over lines ordered 3 and 4 gives 3 and 2, and any later line of the
            // same code gets 0. Each part is compared with that line's stored delivered quantity.
            const double part = std::min(left, l.miktar);
            left -= part;
            if (!sameValue(l.teslimedilen, part)) {
                changed = true;
                if (!m_o.dryRun)
                    setDeliveredQuantity(m_db, l.sirano, part);
            }
        }
    }
    if (changed)
        ++m_r.changed;
    else
        ++m_r.unchanged;
}

// Replace mode: what the table has and the file does not is withdrawn,
// never deleted (orders, baskets and invoices refer to it).
void Importer::withdrawMissing()
{
    // The table's active keys are compared by key text with every key check saw, so rows rejected
    // for other faults still count as present.
    const QList<QVariantList> active = activeImportKeys(m_db, m_table);
    QList<QVariantList> missing;
    for (const QVariantList &k : active)
        if (!m_seen.contains(importKeyText(k)))
            missing << k;
    // The count is reported in a dry run as well, when nothing is written.
    m_r.withdrawn = missing.size();
    if (m_o.dryRun || missing.isEmpty())
        return;
    // Withdrawals go kBatch keys per transaction. For stocks, the ids are read before withdrawing,
    // and each withdrawn stock is also hidden.
    for (qsizetype start = 0; start < missing.size(); start += kBatch) {
        const QList<QVariantList> part = missing.mid(start, kBatch);
        inBatch([&] {
            const bool stocks = m_kind->name == u"stocks";
            const QHash<QString, qint64> ids =
                stocks ? importRowIds(m_db, m_table, part) : QHash<QString, qint64>();
            for (const QVariantList &k : part) {
                withdrawImportRow(m_db, m_table, k);
                if (stocks)
                    hideWithdrawnStock(m_db, ids.value(importKeyText(k)));
            }
        });
    }
    m_r.written = true;
}

// A picture file: its stock code and bytes, from a folder or a .zip.
struct PictureFile {
    QString name;
    // Empty when reading failed, and kMaxPicture + 1 zero bytes for an oversized file, so the
    // caller rejects both by size or by decoding.
    QByteArray bytes;
};

// Lists picture files from a folder, sorted by name, or from a .zip in entry order, skipping
// folder entries and dot-named files in the zip. Each pass of importPictures opens a new source
// and counts files in the same order, so a file number from the first pass names the same file in
// the second.
class PictureSource
{
public:
    explicit PictureSource(const QString &path) : m_path(path)
    {
        if (QFileInfo(path).isDir()) {
            const QFileInfoList files = QDir(path).entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo &f : files)
                m_files << f.absoluteFilePath();
            return;
        }
        int err = 0;
        // On failure, libzip's error code is turned into text for the fatal message.
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
        if (!m_zip) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, err);
            m_error = QStringLiteral("not a folder or a .zip file: %1")
                          .arg(QString::fromUtf8(zip_error_strerror(&ze)));
            zip_error_fini(&ze);
            return;
        }
        // The count includes folder and dot entries; next skips these without returning.
        m_count = zip_get_num_entries(m_zip, 0);
    }
    // zip_discard closes the archive without writing any changes.
    ~PictureSource()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    QString error() const { return m_error; }

    // The next file; false at the end.
    bool next(PictureFile &f)
    {
        if (!m_zip) {
            if (m_at >= m_files.size())
                return false;
            QFile file(m_files[m_at++]);
            f.name = QFileInfo(file.fileName()).fileName();
            // A folder file over the limit is not read; a placeholder one byte past the limit
            // reports its size instead. A file that cannot be opened gives empty bytes.
            f.bytes = file.size() > kMaxPicture + 1    ? QByteArray(kMaxPicture + 1, '\0')
                      : file.open(QIODevice::ReadOnly) ? file.readAll()
                                                       : QByteArray();
            return true;
        }
        while (m_at < m_count) {
            zip_stat_t st;
            const zip_int64_t i = m_at++;
            if (zip_stat_index(m_zip, i, 0, &st) != 0)
                continue;
            const QString name = QString::fromUtf8(st.name);
            if (name.endsWith(u'/'))
                continue;
            f.name = name.section(u'/', -1);
            if (f.name.startsWith(u'.'))
                continue;
            // Large zip entries get the same placeholder, judged by their stated uncompressed
            // size.
            if (st.size > zip_uint64_t(kMaxPicture)) {
                f.bytes = QByteArray(kMaxPicture + 1, '\0');
                return true;
            }
            f.bytes.resize(qsizetype(st.size));
            zip_file_t *zf = zip_fopen_index(m_zip, i, 0);
            const zip_int64_t got = zf ? zip_fread(zf, f.bytes.data(), st.size) : -1;
            if (zf)
                zip_fclose(zf);
            // A short or failed read leaves empty bytes, which later fail as not a picture.
            if (got != zip_int64_t(st.size))
                f.bytes.clear();
            return true;
        }
        return false;
    }

    static constexpr qsizetype kMaxPicture = 5 * 1024 * 1024;

private:
    QString m_path;
    QString m_error;
    QStringList m_files;
    zip_t *m_zip = nullptr;
    zip_int64_t m_count = 0;
    qint64 m_at = 0;
};

// The stored form of a picture: JPEG, at most 1000 pixels on its longer side.
QByteArray asStoredJpeg(const QByteArray &bytes, QString *why)
{
    QImage img;
    // Empty bytes fail here too, with the same reason.
    if (!img.loadFromData(bytes)) {
        *why = QStringLiteral("not a picture (JPEG, PNG, GIF or BMP)");
        return {};
    }
    // A JPEG within 1000×1000 is kept byte for byte. Anything else is decoded, shrunk to fit
    // 1000×1000 keeping its proportions (3000×2000 becomes 1000 wide and about 667 high) and saved
    // as JPEG at quality 85. A small PNG is re-encoded without scaling.
    const bool jpeg = bytes.startsWith("\xFF\xD8");
    if (jpeg && img.width() <= 1000 && img.height() <= 1000)
        return bytes;
    if (img.width() > 1000 || img.height() > 1000)
        img = img.scaled(1000, 1000, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.convertToFormat(QImage::Format_RGB32).save(&buf, "JPEG", 85);
    return out;
}

// Imports stock pictures in two passes over the source. The first pass rejects files that are too
// large, undecodable, repeated for a code or for an unknown stock, using the file's number in the
// listing as its line. The second pass stores the converted JPEG for each file that passed, unless
// rejections stop the import. The stock code is the file name without its last extension, so
// AB-12.v2.jpg gives AB-12.v2.
void Importer::importPictures()
{
    // First pass: every file a picture of a known stock.
    QHash<QString, qint64> stockOf;
    {
        PictureSource src(m_path);
        if (!src.error().isEmpty()) {
            m_r.fatal = src.error();
            return;
        }
        PictureFile f;
        qint64 n = 0;
        QStringList codes;
        QList<QPair<qint64, QString>> pending;
        // Resolves the queued codes in one query, kBatch at a time, and rejects files whose code
        // names no stock.
        auto resolve = [&] {
            const QHash<QString, qint64> found = stockNumbers(m_db, codes);
            for (const auto &[line, code] : std::as_const(pending)) {
                if (found.contains(code))
                    stockOf.insert(code, found.value(code));
                else
                    reject(line, QStringLiteral("file"), code, QStringLiteral("unknown stock"));
            }
            codes.clear();
            pending.clear();
        };
        while (src.next(f)) {
            ++n;
            const QString code = QFileInfo(f.name).completeBaseName();
            QString why;
            // The conversion is done here only as a test; the second pass converts again.
            if (f.bytes.size() > PictureSource::kMaxPicture)
                reject(n, QStringLiteral("file"), f.name, QStringLiteral("larger than 5 MiB"));
            else if (asStoredJpeg(f.bytes, &why).isEmpty())
                reject(n, QStringLiteral("file"), f.name, why.isEmpty() ? QStringLiteral("unreadable") : why);
            else if (m_seen.contains(code))
                reject(n, QStringLiteral("file"), f.name,
                       QStringLiteral("also file %1").arg(m_seen.value(code)));
            else {
                m_seen.insert(code, n);
                codes << code;
                pending.append({n, code});
                if (codes.size() >= kBatch)
                    resolve();
            }
        }
        resolve();
    }
    // Any rejection stops the writing pass unless bad rows are skipped or this is a dry run; the
    // skipped files are those in m_rejectedLines.
    if (m_r.rejected && !m_o.skipBadRows && !m_o.dryRun)
        return;
    PictureSource src(m_path);
    PictureFile f;
    qint64 n = 0;
    QSet<qint64> kept;
    std::optional<Transaction> tx;
    while (src.next(f)) {
        ++n;
        if (m_rejectedLines.contains(n))
            continue;
        // Every file that reaches this point passed the first pass, so its code is in stockOf.
        const qint64 stokno = stockOf.value(QFileInfo(f.name).completeBaseName());
        // kept collects every stock pictured in the source, changed or not, for replace mode.
        kept.insert(stokno);
        QString why;
        const QByteArray jpeg = asStoredJpeg(f.bytes, &why);
        const QByteArray old = stockPicture(m_db, stokno);
        // Pictures are compared as stored bytes, so re-importing the same files changes nothing.
        if (old == jpeg) {
            ++m_r.unchanged;
            continue;
        }
        old.isEmpty() ? ++m_r.added : ++m_r.changed;
        if (m_o.dryRun)
            continue;
        if (!tx)
            tx.emplace(m_db);
        setStockPicture(m_db, stokno, jpeg);
        m_r.written = true;
        // A transaction is committed every 100 written pictures and reopened on the next write.
        if ((m_r.added + m_r.changed) % 100 == 0) {
            tx->commit();
            tx.reset();
        }
    }
    if (tx)
        tx->commit();
    // Replace mode removes the picture of every stock that has one but no file here. withdrawn
    // counts these even in a dry run.
    if (m_o.mode == ImportMode::Replace) {
        for (qint64 stokno : stocksWithPictures(m_db)) {
            if (kept.contains(stokno))
                continue;
            ++m_r.withdrawn;
            if (!m_o.dryRun) {
                removeStockPicture(m_db, stokno);
                m_r.written = true;
            }
        }
    }
}

// The second pass: the rows that passed are compared with the table and,
// unless it is a dry run, written.
void Importer::apply()
{
    QString error;
    auto reader = open(&error);
    RawRow row;
    // Skips the header row.
    reader->next(row);
    // The column list is fixed here, from the mapped header, before any row is compared.
    buildTable(*m_kind, m_mapped, m_table);

    // PostgreSQL takes the whole file in one transaction: readers see the
    // old rows until the commit. SQLite has one writer at a time, so there
    // each batch commits on its own and an interrupted import is completed
    // by running it again.
    std::optional<Transaction> whole;
    if (m_db.dialect().isPostgres() && !m_o.dryRun)
        whole.emplace(m_db);

    const bool grouped = m_kind->shape == KindShape::Grouped;
    QList<Parsed> batch;
    QList<QList<Parsed>> groups;
    QHash<QString, qsizetype> groupOf;
    qint64 n = 0;
    // Lines rejected in check are skipped. The rest are parsed again, reusing the cached
    // references, because check kept no parsed rows.
    while (reader->next(row)) {
        if (m_rejectedLines.contains(row.line))
            continue;
        Parsed p;
        if (!parse(row, p) || !p.keyOk)
            continue;
        // Grouped rows are collected per key text in first-seen order and applied only after the
        // whole file has been read.
        if (grouped) {
            const QString kt = importKeyText(p.key);
            const auto g = groupOf.constFind(kt);
            if (g == groupOf.cend()) {
                groupOf.insert(kt, groups.size());
                groups.append({p});
            } else {
                groups[*g].append(p);
            }
            continue;
        }
        batch << p;
        // Ungrouped rows are applied kBatch rows at a time.
        if (batch.size() >= kBatch) {
            applyRows(batch);
            batch.clear();
        }
        // n counts only ungrouped rows, for progress every 100,000.
        if (++n % 100000 == 0)
            say(QStringLiteral("%1 rows %2").arg(n).arg(m_o.dryRun ? u"compared" : u"written"));
    }
    if (!batch.isEmpty())
        applyRows(batch);
    // The order matters: rows and groups come first, then withdrawal, which reads active keys
    // after this file's rows were made active, then the PostgreSQL commit.
    if (grouped)
        applyGroups(groups);
    if (m_o.mode == ImportMode::Replace)
        withdrawMissing();
    if (whole)
        whole->commit();
}

// Runs the import and returns the report. Every early return before check leaves a fatal message
// and records nothing. Once check has run, the summary is recorded unless this is a dry run,
// whether or not a fatal error occurred.
ImportReport Importer::run()
{
    m_kind = findImportKind(m_o.kind);
    if (!m_kind) {
        m_r.fatal = QStringLiteral("unknown kind \"%1\" (one of: %2)")
                        .arg(m_o.kind, importKinds().join(QLatin1String(", ")));
        return m_r;
    }
    // The file's SHA-256 goes into the report and the summary. A folder cannot be opened as a file
    // and is let through without a hash.
    QFile f(m_path);
    if (f.open(QIODevice::ReadOnly)) {
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(&f);
        m_r.sha256 = h.result().toHex();
    } else if (!QFileInfo(m_path).isDir()) {
        m_r.fatal = QStringLiteral("cannot read %1: %2").arg(m_path, f.errorString());
        return m_r;
    }
    // Replace mode needs an active column to withdraw rows by; pictures withdraw by removing
    // pictures instead.
    if (m_o.mode == ImportMode::Replace && m_kind->activeColumn.isEmpty() &&
        m_kind->shape != KindShape::Pictures) {
        m_r.fatal = QStringLiteral("--mode replace is not available for %1: it only adds and changes")
                        .arg(m_kind->name);
        return m_r;
    }
    if (m_kind->shape == KindShape::Pictures) {
        importPictures();
    } else {
        QString error;
        // The header is read with a reader of its own, which is closed before the later passes
        // open theirs.
        auto reader = open(&error);
        if (!reader) {
            m_r.fatal = error;
            return m_r;
        }
        RawRow header;
        // A file without even a header row is fatal, with the reader's error when it reported one.
        if (!reader->next(header)) {
            m_r.fatal = reader->error().isEmpty()
                            ? QStringLiteral("the file is empty")
                            : QStringLiteral("line %1: %2").arg(reader->errorLine()).arg(reader->error());
            return m_r;
        }
        reader.reset();
        if (!mapHeader(header))
            return m_r;
        // --decimal wins; otherwise detection may set a fatal error and stop the import.
        if (!m_o.decimal.isNull()) {
            m_decimal = m_o.decimal;
        } else {
            const std::optional<QChar> d = detectDecimal();
            if (!d)
                return m_r;
            m_decimal = *d;
        }
        check();
        // apply runs only without a fatal error. When rows were rejected, it runs only if bad rows
        // are skipped or nothing is written.
        if (m_r.fatal.isEmpty() && (m_r.rejected == 0 || m_o.skipBadRows || m_o.dryRun))
            apply();
    }
    if (!m_o.dryRun) {
        // The summary names the kind, the given file name or else the path's, the hash and the
        // counts. It ends with "; nothing written" when nothing was written, and is recorded with
        // the actor in its own transaction.
        const QString summary =
            QStringLiteral("%1 %2 (sha256 %3): %4 new, %5 changed, %6 unchanged, %7 withdrawn, %8 rejected%9")
                .arg(m_kind->name, m_o.fileName.isEmpty() ? QFileInfo(m_path).fileName() : m_o.fileName,
                     QString::fromLatin1(m_r.sha256))
                .arg(m_r.added)
                .arg(m_r.changed)
                .arg(m_r.unchanged)
                .arg(m_r.withdrawn)
                .arg(m_r.rejected)
                .arg(m_r.written ? QString() : QStringLiteral("; nothing written"));
        Transaction tx(m_db);
        recordImport(m_db, m_o.actor, summary);
        tx.commit();
    }
    return m_r;
}

} // namespace

// The entry point: each call builds a new Importer.
ImportReport runImport(const Database &db, const QString &path, const ImportOptions &options)
{
    return Importer(db, path, options).run();
}

} // namespace kolvar::server::exchange
