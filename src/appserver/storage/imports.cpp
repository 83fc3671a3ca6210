/*
 * Carries out the database side of the back office's imports: keyed tables described by an
 * ImportTable, and fixed SQL for stock codes, reference lookups, invoice lines, statement
 * movements, order states, stock pictures and the audit row. Bulk inserts and updates turn a batch
 * of rows into one JSON array text, bound as a single parameter, which the dialect's jsonRows
 * turns into a row source named v. Each statement carries at most 1000 rows. Lookups by key go
 * through IN lists of at most 500 values. storedRows reads columns in the order keyAndRead lists
 * them. importRowIds reuses storedRows with every column but key and id removed.
 */
#include "imports.h"

#include "batchinsert.h"
#include "database.h"

#include <QDateTime>
#include <QLocale>

namespace kolvar::server {

namespace {

// Builds the IN list's markers, e.g. n = 3 gives "?,?,?". The reserve is n * 2 because each marker
// takes at most two characters.
QString placeholders(qsizetype n)
{
    QString s;
    s.reserve(n * 2);
    for (qsizetype i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

// The order here (key columns, id, written columns, read-only columns, active flag) is the order
// storedRows reads result positions in, so the two must change together.
QStringList keyAndRead(const ImportTable &t)
{
    QStringList cols = t.key;
    if (!t.id.isEmpty())
        cols << t.id;
    cols += t.columns;
    cols += t.extra;
    if (!t.activeColumn.isEmpty())
        cols << t.activeColumn;
    return cols;
}

// Lookups go by the indexed column in slices of this many values.
constexpr int kInSlice = 500;

// Rows a bulk statement writes. Each is one bound JSON text: binding values
// one by one costs more than the engine's work on them, and on SQLite the
// search index (FTS5) writes what it collected at the end of every
// statement, so a statement of a whole batch makes one segment, not dozens.
constexpr qsizetype kJsonSlice = 1000;

void appendJsonString(QByteArray &out, const QString &s)
{
    out += '"';
    const QByteArray u = s.toUtf8();
    for (const char ch : u) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    out += '"';
}

// Rows as a JSON array of objects keyed by column name. A null QString is
// written as '' (the columns are NOT NULL with '' defaults), a typed null
// as null.
QByteArray jsonArray(const QStringList &cols, const QList<QVariantList> &rows)
{
    // Each key text "\"col\":" is built once here, because it repeats in every row object.
    QList<QByteArray> keys;
    for (const QString &c : cols)
        keys << '"' + c.toUtf8() + "\":";
    QByteArray out;
    // A rough guess of 24 bytes per value, to avoid repeated growth.
    out.reserve(rows.size() * cols.size() * 24);
    out += '[';
    for (qsizetype r = 0; r < rows.size(); ++r) {
        out += r ? ",{" : "{";
        for (qsizetype i = 0; i < cols.size(); ++i) {
            if (i)
                out += ',';
            out += keys[i];
            const QVariant &v = rows[r].at(i);
            // A QString, even a null one, always goes out as a quoted string. Doubles use the
            // shortest text that reads back to the same value, e.g. 0.1 rather than
            // 0.10000000000000001. Whole numbers and bools go out through toLongLong, so true
            // becomes 1. Any other type goes out as its quoted string form, or null when null.
            switch (v.typeId()) {
            case QMetaType::QString: appendJsonString(out, v.toString()); break;
            case QMetaType::Double:
            case QMetaType::Float:
                if (v.isNull())
                    out += "null";
                else
                    out += QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Bool:
                if (v.isNull())
                    out += "null";
                else
                    out += QByteArray::number(v.toLongLong());
                break;
            default:
                if (v.isNull())
                    out += "null";
                else
                    appendJsonString(out, v.toString());
            }
        }
        out += '}';
    }
    out += ']';
    return out;
}

void insertJsonRows(const Database &db, const QString &table, const QStringList &cols,
                    const QList<QVariantList> &rows)
{
    // %2 fills both the insert list and the select list, so the columns line up by name order. The
    // statement text is built once and reused for every slice. For example, 2500 rows run as three
    // statements of 1000, 1000 and 500 rows, and no rows run none.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 v")
                            .arg(table, cols.join(u','), db.dialect().jsonRows(table, cols));
    for (qsizetype start = 0; start < rows.size(); start += kJsonSlice)
        Query(db, sql, {QString::fromUtf8(jsonArray(cols, rows.mid(start, kJsonSlice)))});
}

} // namespace

// Joins with U+001F, e.g. key {"A", 7} becomes "A" U+001F "7". storedRows and its callers must
// build key texts the same way for matches to hold.
QString importKeyText(const QVariantList &key)
{
    QString s;
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (i)
            s += QChar(0x1f);
        s += key[i].toString();
    }
    return s;
}

// Selects only by the lookup column, so a slice can return rows whose other key columns match none
// of the requested keys. Results are keyed by the full key text, and a caller finds a key's row
// only by that text. A key with no stored row is simply absent.
QHash<QString, StoredRow> storedRows(const Database &db, const ImportTable &t,
                                     const QList<QVariantList> &keys)
{
    QHash<QString, StoredRow> found;
    const QStringList cols = keyAndRead(t);
    const int nKey = int(t.key.size());
    // Without an id column the position is -1, and every StoredRow's id stays 0.
    const int idAt = t.id.isEmpty() ? -1 : nKey;
    const int valuesAt = nKey + (t.id.isEmpty() ? 0 : 1);
    for (qsizetype start = 0; start < keys.size(); start += kInSlice) {
        const qsizetype n = qMin<qsizetype>(kInSlice, keys.size() - start);
        Query q(db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
                        .arg(cols.join(u','), t.table, t.key.at(t.lookup), placeholders(n)));
        for (qsizetype i = 0; i < n; ++i)
            q.bind(keys[start + i].at(t.lookup));
        q.exec();
        while (q.next()) {
            QVariantList key;
            for (int i = 0; i < nKey; ++i)
                key << q.value(i);
            StoredRow r;
            if (idAt >= 0)
                r.id = q.value(idAt).toLongLong();
            int c = valuesAt;
            for (qsizetype i = 0; i < t.columns.size(); ++i)
                r.values << q.value(c++);
            for (qsizetype i = 0; i < t.extra.size(); ++i)
                r.extra << q.value(c++);
            if (!t.activeColumn.isEmpty())
                r.withdrawn = (q.value(c).toInt() == 1) == t.withdrawnIsOne;
            found.insert(importKeyText(key), std::move(r));
        }
    }
    return found;
}

void insertImportRows(const Database &db, const ImportTable &t, const QList<QVariantList> &rows)
{
    if (rows.isEmpty())
        return;
    // Each row must hold its key values, then its column values, matching t.key + t.columns.
    insertJsonRows(db, t.table, t.key + t.columns, rows);
}

// Binds the values in t.columns order for SET, then the key in t.key order for WHERE. So values
// must have exactly one entry per column and key one per key column.
void updateImportRow(const Database &db, const ImportTable &t, const QVariantList &key,
                     const QVariantList &values)
{
    QStringList set;
    for (const QString &c : t.columns)
        set << c + QStringLiteral(" = ?");
    QStringList where;
    for (const QString &c : t.key)
        where << c + QStringLiteral(" = ?");
    Query q(db, QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                    .arg(t.table, set.join(QLatin1String(", ")), where.join(QLatin1String(" AND "))));
    for (const QVariant &v : notNull(values))
        q.bind(v);
    for (const QVariant &v : key)
        q.bind(v);
    q.exec();
}

void updateImportRows(const Database &db, const ImportTable &t, const QList<ImportUpdate> &rows)
{
    if (rows.isEmpty())
        return;
    // The key columns travel in the JSON alongside the values, because the WHERE matches each
    // table row to v by every key column. A row whose key matches nothing updates nothing.
    const QStringList cols = t.key + t.columns;
    QStringList set, where;
    for (const QString &c : t.columns)
        set << QStringLiteral("%1 = v.%1").arg(c);
    for (const QString &k : t.key)
        where << QStringLiteral("%1.%2 = v.%2").arg(t.table, k);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 FROM %3 v WHERE %4")
                            .arg(t.table, set.join(QLatin1String(", ")), db.dialect().jsonRows(t.table, cols),
                                 where.join(QLatin1String(" AND ")));
    for (qsizetype start = 0; start < rows.size(); start += kJsonSlice) {
        QList<QVariantList> part;
        for (qsizetype i = start; i < qMin(rows.size(), start + kJsonSlice); ++i)
            part << rows[i].key + rows[i].values;
        Query(db, sql, {QString::fromUtf8(jsonArray(cols, part))});
    }
}

// A copy that reads only the key columns and id. If t.id is empty, every id returned is 0.
QHash<QString, qint64> importRowIds(const Database &db, const ImportTable &t, const QList<QVariantList> &keys)
{
    ImportTable idOnly = t;
    idOnly.columns.clear();
    idOnly.extra.clear();
    idOnly.activeColumn.clear();
    QHash<QString, qint64> ids;
    const QHash<QString, StoredRow> rows = storedRows(db, idOnly, keys);
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        ids.insert(it.key(), it->id);
    return ids;
}

QList<QVariantList> activeImportKeys(const Database &db, const ImportTable &t)
{
    QList<QVariantList> keys;
    QString where;
    if (!t.activeColumn.isEmpty())
        where = QStringLiteral(" WHERE %1 = %2").arg(t.activeColumn, t.withdrawnIsOne ? u"0" : u"1");
    Query q(db, QStringLiteral("SELECT %1 FROM %2%3").arg(t.key.join(u','), t.table, where));
    q.exec();
    while (q.next()) {
        QVariantList k;
        for (qsizetype i = 0; i < t.key.size(); ++i)
            k << q.value(int(i));
        keys << k;
    }
    return keys;
}

// Needs a non-empty activeColumn. It sets the flag to the withdrawn value (1 or 0 as
// withdrawnIsOne says) on the row matching every key column.
void withdrawImportRow(const Database &db, const ImportTable &t, const QVariantList &key)
{
    QStringList where;
    for (const QString &c : t.key)
        where << c + QStringLiteral(" = ?");
    Query q(db, QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4")
                    .arg(t.table, t.activeColumn, t.withdrawnIsOne ? u"1" : u"0",
                         where.join(QLatin1String(" AND "))));
    for (const QVariant &v : key)
        q.bind(v);
    q.exec();
}

// Deletes every listed stock's codes before inserting the new ones. In the other order the new
// codes would be deleted too. A stock listed with no codes ends up with none.
void replaceStockCodes(const Database &db, const QList<QPair<qint64, QStringList>> &stocks)
{
    for (qsizetype start = 0; start < stocks.size(); start += kInSlice) {
        const qsizetype n = qMin<qsizetype>(kInSlice, stocks.size() - start);
        Query q(db, QStringLiteral("DELETE FROM stok_kodlari WHERE stokno IN (%1)").arg(placeholders(n)));
        for (qsizetype i = 0; i < n; ++i)
            q.bind(stocks[start + i].first);
        q.exec();
    }
    QList<QVariantList> rows;
    for (const auto &[stokno, codes] : stocks)
        for (const QString &kod : codes)
            rows.append({kod, stokno});
    insertJsonRows(db, QStringLiteral("stok_kodlari"), {QStringLiteral("kod"), QStringLiteral("stokno")},
                   rows);
}

// Removes the stock's codes and empties its search text ara, so neither the code lookup nor the
// text search finds it.
void hideWithdrawnStock(const Database &db, qint64 stokno)
{
    Query(db, QStringLiteral("DELETE FROM stok_kodlari WHERE stokno = ?"), {stokno});
    Query(db, QStringLiteral("UPDATE stoklar SET ara = '' WHERE stokno = ?"), {stokno});
}

namespace {

// The sql must carry %1 for the markers, and select the code first and the number second. Codes
// with no match are absent from the result. A code that appears more than once keeps the last
// number read.
QHash<QString, qint64> numbersByCode(const Database &db, const QString &sql, const QStringList &codes)
{
    QHash<QString, qint64> found;
    for (qsizetype start = 0; start < codes.size(); start += kInSlice) {
        const qsizetype n = qMin<qsizetype>(kInSlice, codes.size() - start);
        Query q(db, sql.arg(placeholders(n)));
        for (qsizetype i = 0; i < n; ++i)
            q.bind(codes[start + i]);
        q.exec();
        while (q.next())
            found.insert(q.value(0).toString(), q.value(1).toLongLong());
    }
    return found;
}

} // namespace

QHash<QString, qint64> accountNumbers(const Database &db, const QStringList &codes)
{
    return numbersByCode(db, QStringLiteral("SELECT carikod, carino FROM cariler WHERE carikod IN (%1)"),
                         codes);
}

QHash<QString, qint64> stockNumbers(const Database &db, const QStringList &codes)
{
    return numbersByCode(db, QStringLiteral("SELECT barkod, stokno FROM stoklar WHERE barkod IN (%1)"),
                         codes);
}

qint64 documentId(const Database &db, const QString &table, const QString &evrakno, qint64 carino)
{
    Query q(db, QStringLiteral("SELECT idno FROM %1 WHERE evrakno = ? AND carino = ?").arg(table),
            {evrakno, carino});
    return q.scalar(0).toLongLong();
}

// Fetches only the first row, so this is true when at least one row has the value.
bool rowExists(const Database &db, const QString &table, const QString &column, const QVariant &value)
{
    Query q(db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, column), {value});
    return q.next();
}

QList<InvoiceLine> invoiceLines(const Database &db, qint64 fatura)
{
    QList<InvoiceLine> lines;
    // The select order must match the value indexes below. ORDER BY sirano returns the lines in
    // their stored order.
    Query q(db,
            QStringLiteral("SELECT stokno, barkod, stokadi, marka, model, oemno, birim, miktar, birimfiyat, "
                           "indirim1, indirim2, indirim3, kdv, tutar, toplamindirim, nettutar, kdvtutar "
                           "FROM fatura_satirlari WHERE fatura = ? ORDER BY sirano"),
            {fatura});
    while (q.next()) {
        InvoiceLine l;
        // stokno is kept as a QVariant, so a null, meaning no catalogue stock, survives the round
        // trip.
        l.stokno = q.value(0);
        l.barkod = q.value(1).toString();
        l.stokadi = q.value(2).toString();
        l.marka = q.value(3).toString();
        l.model = q.value(4).toString();
        l.oemno = q.value(5).toString();
        l.birim = q.value(6).toString();
        l.miktar = q.value(7).toDouble();
        l.birimfiyat = q.value(8).toDouble();
        l.indirim1 = q.value(9).toDouble();
        l.indirim2 = q.value(10).toDouble();
        l.indirim3 = q.value(11).toDouble();
        l.kdv = q.value(12).toDouble();
        l.tutar = q.value(13).toDouble();
        l.toplamindirim = q.value(14).toDouble();
        l.nettutar = q.value(15).toDouble();
        l.kdvtutar = q.value(16).toDouble();
        lines << l;
    }
    return lines;
}

void replaceInvoiceLines(const Database &db, qint64 fatura, const QList<InvoiceLine> &lines)
{
    // Replaces the invoice's lines whole: all old lines are deleted, then each line is inserted
    // with its own statement.
    Query(db, QStringLiteral("DELETE FROM fatura_satirlari WHERE fatura = ?"), {fatura});
    for (const InvoiceLine &l : lines) {
        Query q(db,
                QStringLiteral("INSERT INTO fatura_satirlari (fatura, stokno, barkod, stokadi, marka, model, "
                               "oemno, birim, miktar, birimfiyat, indirim1, indirim2, indirim3, kdv, tutar, "
                               "toplamindirim, nettutar, kdvtutar) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // Bind order follows the column list: fatura, stokno, the six texts, then the ten amounts.
        q.bind(fatura);
        // A null stokno is bound as a null of integer type, not as an untyped invalid QVariant.
        q.bind(l.stokno.isNull() ? QVariant(QMetaType::fromType<qint64>()) : l.stokno);
        for (const QVariant &v : notNull({l.barkod, l.stokadi, l.marka, l.model, l.oemno, l.birim}))
            q.bind(v);
        for (double d : {l.miktar, l.birimfiyat, l.indirim1, l.indirim2, l.indirim3, l.kdv, l.tutar,
                         l.toplamindirim, l.nettutar, l.kdvtutar})
            q.bind(d);
        q.exec();
    }
}

void upsertDocumentMovement(const Database &db, qint64 carino, const QString &evrak, const QString &evrakno,
                            const QString &tarih, const QString &vade, const QString &aciklama, double borc,
                            double alacak, qint64 belge, const QString &kur)
{
    // The movement is matched by document number, account and kind together, so one document
    // number can hold one movement per account and kind.
    Query f(db, QStringLiteral("SELECT idno FROM ekstre WHERE evrakno = ? AND carino = ? AND evrak = ?"),
            {evrakno, carino, evrak});
    const QVariant idno = f.scalar();
    // The same seven values, in the same order, serve both the UPDATE and the tail of the INSERT.
    const QVariantList values = notNull({tarih, vade, aciklama, borc, alacak, belge, kur});
    // No matching movement can come back either as an invalid QVariant or as a null, so both are
    // checked before updating.
    if (idno.isValid() && !idno.isNull()) {
        Query q(db,
                QStringLiteral("UPDATE ekstre SET tarih = ?, vade = ?, aciklama = ?, borc = ?, alacak = ?, "
                               "belge = ?, kur = ? WHERE idno = ?"));
        for (const QVariant &v : values)
            q.bind(v);
        q.bind(idno);
        q.exec();
        return;
    }
    Query q(db,
            QStringLiteral("INSERT INTO ekstre (carino, evrak, evrakno, turadi, tarih, vade, aciklama, borc, "
                           "alacak, belge, kur) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.bind(carino);
    q.bind(evrak);
    q.bind(evrakno);
    // turadi is derived from the kind: "FATURA" gets the sales-invoice label, and any other kind
    // gets the collection label.
    q.bind(evrak == u"FATURA" ? QStringLiteral("Satış Faturası") : QStringLiteral("Tahsilat"));
    for (const QVariant &v : values)
        q.bind(v);
    q.exec();
}

OrderState orderState(const Database &db, qint64 idno)
{
    OrderState s;
    Query h(db, QStringLiteral("SELECT durum FROM siparisler WHERE idno = ?"), {idno});
    // With no such order, exists stays false, durum 0 and the line list empty.
    if (!h.next())
        return s;
    s.exists = true;
    s.durum = h.value(0).toInt();
    Query q(
        db,
        QStringLiteral("SELECT sirano, barkod, miktar, teslimedilen FROM siparis_satirlari WHERE idno = ? "
                       "ORDER BY sirano"),
        {idno});
    while (q.next())
        s.lines << OrderLineState{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toDouble(),
                                  q.value(3).toDouble()};
    return s;
}

void setOrderState(const Database &db, qint64 idno, int durum)
{
    Query(db, QStringLiteral("UPDATE siparisler SET durum = ? WHERE idno = ?"), {durum, idno});
}

void setDeliveredQuantity(const Database &db, qint64 sirano, double teslimedilen)
{
    Query(db, QStringLiteral("UPDATE siparis_satirlari SET teslimedilen = ? WHERE sirano = ?"),
          {teslimedilen, sirano});
}

QByteArray stockPicture(const Database &db, qint64 stokno)
{
    Query q(db, QStringLiteral("SELECT resim FROM stok_resimleri WHERE stokno = ?"), {stokno});
    // An invalid or null result converts to an empty QByteArray.
    return q.scalar().toByteArray();
}

void setStockPicture(const Database &db, qint64 stokno, const QByteArray &jpeg)
{
    // ON CONFLICT (stokno) needs a unique constraint on stokno. Setting the picture of a stock
    // that already has one replaces it.
    Query(db,
          QStringLiteral("INSERT INTO stok_resimleri (stokno, resim) VALUES (?, ?) "
                         "ON CONFLICT (stokno) DO UPDATE SET resim = excluded.resim"),
          {stokno, jpeg});
}

QList<qint64> stocksWithPictures(const Database &db)
{
    QList<qint64> list;
    Query q(db, QStringLiteral("SELECT stokno FROM stok_resimleri ORDER BY stokno"));
    q.exec();
    while (q.next())
        list << q.value(0).toLongLong();
    return list;
}

void removeStockPicture(const Database &db, qint64 stokno)
{
    Query(db, QStringLiteral("DELETE FROM stok_resimleri WHERE stokno = ?"), {stokno});
}

void recordImport(const Database &db, const QString &actor, const QString &summary)
{
    // The audit row carries user number 0 and account 0, stores the actor only by name, and is
    // timed at the current second since the epoch.
    Query(db,
          QStringLiteral("INSERT INTO denetim (zaman, kullanici, kullanici_adi, carino, islem, ayrinti) "
                         "VALUES (?, 0, ?, 0, 'ICE AKTARMA', ?)"),
          {QDateTime::currentSecsSinceEpoch(), actor, summary});
}

} // namespace kolvar::server
