/*
 * Exports orders with their lines as CSV, JSON or XLSX. One static column list describes every
 * field once, each with a function that reads it from an order or a line. CSV and XLSX walk that
 * list once per row through forEachRow; JSON splits it into order fields and a lines array.
 * writeOrders streams CSV or JSON to any device. writeOrdersFile writes any format to a .part
 * file, syncs it, renames it over the target, then syncs the folder.
 */
#include "orderexport.h"

#include <storage/orders.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace kolvar::server::exchange {

namespace {

// Left invalid unless the order is handed over and has a positive timestamp; otherwise the time is
// returned as UTC ISO text.
QVariant handedOverAt(const HandoverOrder &o)
{
    if (!o.aktarildi || o.aktarZamani <= 0)
        return {};
    return QDateTime::fromSecsSinceEpoch(o.aktarZamani, Qt::UTC).toString(Qt::ISODate);
}

QString role(const HandoverOrder &o)
{
    return o.verenTemsilci ? QStringLiteral("representative") : QStringLiteral("dealer");
}

// Net plus VAT, rounded through ParaYuvarla; the other totals are exported as stored.
double grandTotal(const HandoverOrder &o)
{
    return ParaYuvarla(o.netTutar + o.vergiTutari);
}

// The fields of an order and of its lines, once for every format: JSON
// objects (the lines in "lines"), and CSV and XLSX rows with the order's
// fields on every row of its lines. An order without lines still gets one
// row. A value left invalid is null in JSON and empty in a row.
enum class Kind { Text, Number, Flag };
// line decides which side of the JSON split a column falls on. value is called with a null line
// for an order that has no lines.
struct Column {
    const char *name;
    Kind kind;
    bool line;
    std::function<QVariant(const HandoverOrder &, const HandoverLine *)> value;
};

// Wraps an order-field reader so it ignores the line pointer, repeating the same value on every
// row of the order.
template <class F> Column orderColumn(const char *name, Kind kind, F f)
{
    return {name, kind, false, [f](const HandoverOrder &o, const HandoverLine *) { return QVariant(f(o)); }};
}

// Returns an invalid QVariant for a null line instead of dereferencing it.
template <class F> Column lineColumn(const char *name, Kind kind, F f)
{
    return {name, kind, true,
            [f](const HandoverOrder &, const HandoverLine *l) { return l ? QVariant(f(*l)) : QVariant(); }};
}

// Built once. Its order is the column order of the CSV header, the CSV rows and the XLSX sheet,
// which stay aligned because all of them iterate this same list. Kind picks the output type: Text
// becomes strings, Number and Flag become numbers. Flags come out as 1/0 in CSV and XLSX and as
// true/false in JSON.
const QList<Column> &columns()
{
    using O = const HandoverOrder &;
    using L = const HandoverLine &;
    const Kind T = Kind::Text, N = Kind::Number, F = Kind::Flag;
    static const QList<Column> list{
        orderColumn("order_no", N, [](O o) { return o.idno; }),
        orderColumn("account_no", N, [](O o) { return o.carino; }),
        orderColumn("account_code", T, [](O o) { return o.carikod; }),
        orderColumn("account_name", T, [](O o) { return o.cariadi; }),
        orderColumn("date", T, [](O o) { return o.tarih; }),
        orderColumn("time", T, [](O o) { return o.saat; }),
        orderColumn("state", N, [](O o) { return o.durum; }),
        orderColumn("state_name", T, [](O o) { return siparisDurumYazisi(o.durum); }),
        orderColumn("delivery_kind_id", N, [](O o) { return o.teslimId; }),
        orderColumn("delivery_kind", T, [](O o) { return o.teslimAdi; }),
        orderColumn("cargo_kind_id", N, [](O o) { return o.kargoId; }),
        orderColumn("cargo_kind", T, [](O o) { return o.kargoAdi; }),
        orderColumn("carrier_id", N, [](O o) { return o.kargoYeni; }),
        orderColumn("carrier", T, [](O o) { return o.kargoYeniAdi; }),
        orderColumn("note", T, [](O o) { return o.aciklama; }),
        orderColumn("placed_by_id", N, [](O o) { return o.verenId; }),
        orderColumn("placed_by", T, [](O o) { return o.verenAdi; }),
        orderColumn("placed_by_role", T, [](O o) { return role(o); }),
        orderColumn("handed_over", F, [](O o) { return o.aktarildi; }),
        orderColumn("handed_over_at", T, [](O o) { return handedOverAt(o); }),
        orderColumn("gross_total", N, [](O o) { return o.tutar; }),
        orderColumn("net_total", N, [](O o) { return o.netTutar; }),
        orderColumn("vat_total", N, [](O o) { return o.vergiTutari; }),
        orderColumn("grand_total", N, [](O o) { return grandTotal(o); }),
        lineColumn("line_no", N, [](L l) { return l.sirano; }),
        lineColumn("stock_no", N, [](L l) { return l.stokno; }),
        lineColumn("stock_code", T, [](L l) { return l.barkod; }),
        lineColumn("stock_name", T, [](L l) { return l.stokadi; }),
        lineColumn("quantity", N, [](L l) { return l.miktar; }),
        lineColumn("delivered_quantity", N, [](L l) { return l.teslimedilen; }),
        lineColumn("unit_price", N, [](L l) { return l.st.birimFiyat; }),
        lineColumn("discount_1", N, [](L l) { return l.ind[0]; }),
        lineColumn("discount_2", N, [](L l) { return l.ind[1]; }),
        lineColumn("discount_3", N, [](L l) { return l.ind[2]; }),
        lineColumn("discount_4", N, [](L l) { return l.ind[3]; }),
        lineColumn("net_unit_price", N, [](L l) { return l.st.netBirimFiyat; }),
        lineColumn("gross_amount", N, [](L l) { return l.st.tutar; }),
        lineColumn("net_amount", N, [](L l) { return l.st.netTutar; }),
        lineColumn("vat_rate", N, [](L l) { return l.kdv; }),
        lineColumn("vat_amount", N, [](L l) { return l.st.vergiTutari; }),
        lineColumn("currency", T, [](L l) { return l.kur; }),
        lineColumn("line_note", T, [](L l) { return l.aciklama; }),
    };
    return list;
}

// Calls `row` for every row: each line of each order, or the order alone.
void forEachRow(const QList<HandoverOrder> &orders,
                const std::function<void(const HandoverOrder &, const HandoverLine *)> &row)
{
    // The empty check sits outside the loop, so an order with lines gets only its line rows and no
    // extra order-only row.
    for (const HandoverOrder &o : orders) {
        if (o.satirlar.isEmpty())
            row(o, nullptr);
        for (const HandoverLine &l : o.satirlar)
            row(o, &l);
    }
}

// Bools become 1/0. Doubles become the shortest fixed-notation text that reads back to the same
// value, e.g. 125.4. Every other valid value goes through toLongLong as a whole number.
QByteArray csvNumber(const QVariant &v)
{
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? "1" : "0";
    if (v.typeId() == QMetaType::Double)
        return QByteArray::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    return QByteArray::number(v.toLongLong());
}

// Text a spreadsheet would take for a formula gets a leading apostrophe: a
// dealer's note must not run in the back office's Excel.
QByteArray csvText(const QString &s)
{
    QString t = s;
    // "=SUM(A1)" is written as '=SUM(A1); a leading tab or carriage return is guarded the same
    // way.
    if (!t.isEmpty() && QStringView(u"=+-@\t\r").contains(t.front()))
        t.prepend(u'\'');
    QByteArray b = t.toUtf8();
    // Quoted only when needed, with inner quotes doubled: a;"b" becomes "a;""b""".
    if (b.contains(';') || b.contains('"') || b.contains('\n') || b.contains('\r')) {
        b.replace("\"", "\"\"");
        b = '"' + b + '"';
    }
    return b;
}

// Fields are separated by ';' and rows end in CRLF. After the first short write, ok stays false
// and the remaining rows are skipped, although forEachRow still runs to the end.
bool writeCsv(const QList<HandoverOrder> &orders, QIODevice &out)
{
    // The byte order mark makes Excel read UTF-8 (Turkish letters).
    bool ok = out.write("\xEF\xBB\xBF") == 3;
    QByteArray header;
    for (const Column &c : columns())
        header += (header.isEmpty() ? "" : ";") + QByteArray(c.name);
    ok = ok && out.write(header + "\r\n") == header.size() + 2;
    forEachRow(orders, [&](const HandoverOrder &o, const HandoverLine *l) {
        if (!ok)
            return;
        QByteArray row;
        bool first = true;
        for (const Column &c : columns()) {
            if (!first)
                row += ';';
            first = false;
            const QVariant v = c.value(o, l);
            row += c.kind == Kind::Text ? csvText(v.toString()) : csvNumber(v);
        }
        row += "\r\n";
        ok = out.write(row) == row.size();
    });
    return ok;
}

bool writeXlsx(const QList<HandoverOrder> &orders, const QString &path, QString *error)
{
    // The file itself is produced by workbook_close, so some errors may show only there.
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    if (!book) {
        *error = QStringLiteral("cannot create %1").arg(path);
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(book, "orders");
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    // check keeps only the first error, so the message reports the earliest failure.
    lxw_error failed = LXW_NO_ERROR;
    auto check = [&failed](lxw_error e) {
        if (failed == LXW_NO_ERROR)
            failed = e;
    };
    lxw_col_t col = 0;
    for (const Column &c : columns())
        check(worksheet_write_string(sheet, 0, col++, c.name, bold));
    // Row 0 is the bold header, kept in view by freezing the pane below it; data starts at row 1.
    worksheet_freeze_panes(sheet, 1, 0);
    lxw_row_t row = 1;
    forEachRow(orders, [&](const HandoverOrder &o, const HandoverLine *l) {
        lxw_col_t c = 0;
        for (const Column &column : columns()) {
            const QVariant v = column.value(o, l);
            // A missing value still advances the column, so later cells stay under their headers.
            if (!v.isValid())
                ++c;
            else if (column.kind != Kind::Text)
                check(worksheet_write_number(sheet, row, c++, v.toDouble(), nullptr));
            else // a string cell: never read as a formula
                check(worksheet_write_string(sheet, row, c++, v.toString().toUtf8().constData(), nullptr));
        }
        ++row;
    });
    // Called even after a failed write so the workbook is released. Its own error counts only when
    // nothing failed earlier.
    const lxw_error closed = workbook_close(book);
    if (failed == LXW_NO_ERROR)
        failed = closed;
    if (failed != LXW_NO_ERROR) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromUtf8(lxw_strerror(failed)));
        return false;
    }
    return true;
}

// Reads errno when it is called, so it must run straight after the failing call; syncPath builds
// its message before close for that reason.
QString systemError(const QString &what, const QString &path)
{
    return QStringLiteral("cannot %1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

bool syncPath(const QString &path, QString *error)
{
    // A read-only descriptor is enough for fsync and also opens a directory, which writeOrdersFile
    // needs to sync the parent folder.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *error = systemError(QStringLiteral("sync"), path);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

std::optional<OrderFormat> orderFormat(const QString &name)
{
    // Names match exactly and case-sensitively; any other name gives nullopt.
    if (name == u"csv")
        return OrderFormat::Csv;
    if (name == u"json")
        return OrderFormat::Json;
    if (name == u"xlsx")
        return OrderFormat::Xlsx;
    return std::nullopt;
}

// Line objects get only line columns; the order object gets only order columns plus "lines". An
// order without lines therefore has an empty array, not the single row CSV gives it. Invalid
// values become null, Text values strings, and the rest go through fromVariant.
QJsonObject orderJson(const HandoverOrder &o)
{
    const auto json = [](const Column &c, const QVariant &v) {
        if (!v.isValid())
            return QJsonValue(QJsonValue::Null);
        if (c.kind == Kind::Text)
            return QJsonValue(v.toString());
        return QJsonValue::fromVariant(v);
    };
    QJsonObject order;
    QJsonArray lines;
    for (const HandoverLine &l : o.satirlar) {
        QJsonObject line;
        for (const Column &c : columns())
            if (c.line)
                line.insert(QLatin1String(c.name), json(c, c.value(o, &l)));
        lines.append(line);
    }
    for (const Column &c : columns())
        if (!c.line)
            order.insert(QLatin1String(c.name), json(c, c.value(o, nullptr)));
    order.insert(QStringLiteral("lines"), lines);
    return order;
}

QByteArray ordersJson(const QList<HandoverOrder> &orders)
{
    QJsonArray list;
    for (const HandoverOrder &o : orders)
        list.append(orderJson(o));
    // The whole export is one object whose "orders" array holds every order, written indented.
    return QJsonDocument(QJsonObject{{QStringLiteral("orders"), list}}).toJson(QJsonDocument::Indented);
}

bool writeOrders(const QList<HandoverOrder> &orders, OrderFormat format, QIODevice &out, QString *error)
{
    bool ok = false;
    // XLSX is refused for a device because the library writes only to a path; callers must use
    // writeOrdersFile. On a failed CSV or JSON write, error takes the device's errorString.
    if (format == OrderFormat::Csv)
        ok = writeCsv(orders, out);
    else if (format == OrderFormat::Json) {
        const QByteArray json = ordersJson(orders);
        ok = out.write(json) == json.size();
    } else {
        *error = QStringLiteral("xlsx is written to a file only");
        return false;
    }
    if (!ok)
        *error = out.errorString();
    return ok;
}

bool writeOrdersFile(const QList<HandoverOrder> &orders, OrderFormat format, const QString &path,
                     QString *error)
{
    // Everything goes to path plus ".part" first, so path keeps its old content until the rename
    // replaces it in one step.
    const QString part = path + QStringLiteral(".part");
    bool ok = false;
    if (format == OrderFormat::Xlsx) {
        ok = writeXlsx(orders, part, error);
    } else {
        QFile f(part);
        QString why;
        // why carries the message from writeOrders. When open or flush fails instead, why is empty
        // and the file's own errorString is used.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || !writeOrders(orders, format, f, &why) ||
            !f.flush())
            *error = QStringLiteral("cannot write %1: %2").arg(part, why.isEmpty() ? f.errorString() : why);
        else
            ok = true;
        f.close();
    }
    // The data is synced before the rename, so after a crash path holds either the old file or the
    // whole new one. A failed folder sync at the end returns false, but the new file is already at
    // path.
    ok = ok && syncPath(part, error);
    if (ok && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        *error = systemError(QStringLiteral("rename to"), path);
        ok = false;
    }
    // On any failure up to and including the rename, the partial file is removed and path is left
    // as it was.
    if (!ok) {
        QFile::remove(part);
        return false;
    }
    // The rename itself is durable only once the folder is.
    return syncPath(QFileInfo(path).absolutePath(), error);
}

} // namespace kolvar::server::exchange
