#pragma once

// The writes of the back office's imports (src/appserver/exchange decides
// what to write; the SQL lives here). Table and column names come from the
// import kinds' constant tables, never from a file.

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace kolvar::server {

class Database;

// One target table of an import: its key columns, the columns the file
// writes (compared with what is stored to tell a changed row from an
// unchanged one) and the columns read besides, to derive values (a stock's
// search text needs its codes and names even when the file has only some).
struct ImportTable {
    QString table;
    QStringList key;      // key columns, in the order of a row's key values
    int lookup = 0;       // the indexed key column a batch is found by
    QString id;           // the row's own number ("stokno"); may be a key column
    QStringList columns;  // written and compared
    QStringList extra;    // read only
    QString activeColumn; // withdrawn rows: "cekildi" (1) or "aktif" (0); empty: none
    bool withdrawnIsOne = true;
};

struct StoredRow {
    qint64 id = 0;
    QVariantList values; // ImportTable::columns
    QVariantList extra;  // ImportTable::extra
    bool withdrawn = false;
};

// The text a key is matched by (values joined with a unit separator).
QString importKeyText(const QVariantList &key);

// The stored rows of a batch of keys, by key text.
QHash<QString, StoredRow> storedRows(const Database &db, const ImportTable &t,
                                     const QList<QVariantList> &keys);

// New rows: key values then column values, in one multi-row statement per
// few dozen rows. Inside the caller's transaction.
void insertImportRows(const Database &db, const ImportTable &t, const QList<QVariantList> &rows);
void updateImportRow(const Database &db, const ImportTable &t, const QVariantList &key,
                     const QVariantList &values);
// Changed rows, many to a statement (UPDATE ... FROM a VALUES list).
struct ImportUpdate {
    QVariantList key;
    QVariantList values; // ImportTable::columns
};
void updateImportRows(const Database &db, const ImportTable &t, const QList<ImportUpdate> &rows);

// The ids of rows by key text (after an insert).
QHash<QString, qint64> importRowIds(const Database &db, const ImportTable &t,
                                    const QList<QVariantList> &keys);

// Keys of the rows that are not withdrawn (replace mode compares them with
// the file), and withdrawing them.
QList<QVariantList> activeImportKeys(const Database &db, const ImportTable &t);
void withdrawImportRow(const Database &db, const ImportTable &t, const QVariantList &key);

// Stocks' compacted codes (stok_kodlari), all replaced: stock number and
// its codes.
void replaceStockCodes(const Database &db, const QList<QPair<qint64, QStringList>> &stocks);
// A withdrawn stock leaves the searches: no codes, no search text.
void hideWithdrawnStock(const Database &db, qint64 stokno);

// Lookups for references, by the back office's codes.
QHash<QString, qint64> accountNumbers(const Database &db, const QStringList &codes);
QHash<QString, qint64> stockNumbers(const Database &db, const QStringList &codes);
// The id of a document (faturalar, tahsilatlar) of an account by its number; 0 when none.
qint64 documentId(const Database &db, const QString &table, const QString &evrakno, qint64 carino);
bool rowExists(const Database &db, const QString &table, const QString &column, const QVariant &value);

// Invoices: the header's stored values and its lines, replaced whole.
struct InvoiceLine {
    QVariant stokno; // null: not a catalogue stock
    QString barkod, stokadi, marka, model, oemno, birim;
    double miktar = 0, birimfiyat = 0, indirim1 = 0, indirim2 = 0, indirim3 = 0, kdv = 0;
    double tutar = 0, toplamindirim = 0, nettutar = 0, kdvtutar = 0;
};
QList<InvoiceLine> invoiceLines(const Database &db, qint64 fatura);
void replaceInvoiceLines(const Database &db, qint64 fatura, const QList<InvoiceLine> &lines);

// A statement movement of a document (invoice, collection), kept with it:
// inserted or changed, matched by account, kind and document number.
void upsertDocumentMovement(const Database &db, qint64 carino, const QString &evrak, const QString &evrakno,
                            const QString &tarih, const QString &vade, const QString &aciklama, double borc,
                            double alacak, qint64 belge, const QString &kur);

// Order states from the back office.
struct OrderLineState {
    qint64 sirano = 0;
    QString barkod;
    double miktar = 0, teslimedilen = 0;
};
struct OrderState {
    bool exists = false;
    int durum = 0;
    QList<OrderLineState> lines;
};
OrderState orderState(const Database &db, qint64 idno);
void setOrderState(const Database &db, qint64 idno, int durum);
void setDeliveredQuantity(const Database &db, qint64 sirano, double teslimedilen);

// Stock pictures.
QByteArray stockPicture(const Database &db, qint64 stokno);
void setStockPicture(const Database &db, qint64 stokno, const QByteArray &jpeg);
QList<qint64> stocksWithPictures(const Database &db);
void removeStockPicture(const Database &db, qint64 stokno);

// The audit row of one import.
void recordImport(const Database &db, const QString &actor, const QString &summary);

} // namespace kolvar::server
