/*
 * Implements the dataset as a private state block over a Table: a cursor with separate bof/eof
 * flags, a Browse/Edit/Insert state with the edited record saved, and a nesting counter that holds
 * back view notifications. Loading paths replace the content and reset the cursor, navigation
 * posts a pending edit before moving, and every change goes through notify helpers that either
 * emit at once or set flags that enableControls later turns into one reset and one current-row
 * signal.
 */
#include "clientdataset.h"

#include <QThread>

#include <format/numberformat.h>

#include <QLocale>

#include <limits>
#include <utility>

namespace kolvar {

namespace {

// Maps each wire column type to the field kind the display code switches on; String is the
// fallback for a value outside the enum.
FieldKind kindOf(ColumnType type)
{
    switch (type) {
    case ColumnType::String: return FieldKind::String;
    case ColumnType::Int32: return FieldKind::Integer;
    case ColumnType::Int64: return FieldKind::LargeInt;
    case ColumnType::Double: return FieldKind::Float;
    case ColumnType::Bool: return FieldKind::Boolean;
    case ColumnType::Date: return FieldKind::Date;
    case ColumnType::DateTime: return FieldKind::DateTime;
    case ColumnType::Blob: return FieldKind::Blob;
    }
    return FieldKind::String;
}

enum class State { Browse, Edit, Insert };

} // namespace

struct ClientDataSet::Private {
    ClientDataSet *q;
    Table table;
    QList<FieldInfo> fields;
    bool active = false;
    // Row index of the cursor, -1 with no rows; bof and eof are kept apart from it because next()
    // past the end leaves cur on the last row.
    int cur = -1;
    bool bof = true;
    bool eof = true;
    State state = State::Browse;
    QList<QVariant> saved; // the record as it was before edit(), for cancel()
    int beforeInsert = -1; // cursor to return to when an insert is cancelled

    // Depth of disableControls calls; while nonzero, notifications only set the two flags below.
    int disabled = 0;
    bool contentChanged = false; // while disabled
    bool cursorChanged = false;  // while disabled

    // Fields are rebuilt with empty display formats, so a format set earlier is dropped on every
    // assignData.
    void setStructure(Table t)
    {
        table = std::move(t);
        fields.clear();
        fields.reserve(table.columnCount());
        for (const ColumnDef &c : table.columns())
            fields.append(FieldInfo{c.name, kindOf(c.type), c.size, QString()});
        active = true;
        state = State::Browse;
        saved.clear();
    }

    void resetCursor()
    {
        // Goes to the first row, or to -1 with eof set when the table has no rows.
        cur = table.rowCount() > 0 ? 0 : -1;
        bof = true;
        eof = cur < 0;
    }

    int requireField(QStringView name) const
    {
        // A closed dataset reports every name as unknown, so field access throws rather than
        // reading an empty table.
        const int i = active ? table.columnIndex(name) : -1;
        if (i < 0)
            throw DataSetError(QStringLiteral("Alan bulunamadı: %1").arg(name).toStdString());
        return i;
    }

    void requireActive() const
    {
        if (!active)
            throw DataSetError("Veri kümesi kapalı");
    }

    // Notifications go out only while controls are enabled; otherwise they
    // are remembered and replaced by one reset.
    void notifyReset()
    {
        if (disabled)
            contentChanged = true;
        else
            Q_EMIT q->dataReset();
    }
    void notifyRow(int row)
    {
        if (disabled)
            contentChanged = true;
        else
            Q_EMIT q->rowChanged(row);
    }
    void notifyInserted(int row)
    {
        if (disabled)
            contentChanged = true;
        else
            Q_EMIT q->rowsInserted(row, row);
    }
    void notifyRemoved(int row)
    {
        if (disabled)
            contentChanged = true;
        else
            Q_EMIT q->rowsRemoved(row, row);
    }
    void notifyCurrent()
    {
        if (disabled)
            cursorChanged = true;
        else
            Q_EMIT q->currentChanged(cur);
    }

    // Re-selecting the current row emits nothing; callers set bof/eof first so listeners see flags
    // that match the new row.
    void moveTo(int row)
    {
        if (row == cur)
            return;
        cur = row;
        notifyCurrent();
    }
};

ClientDataSet::ClientDataSet(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
}

ClientDataSet::~ClientDataSet() = default;

// A dataset belongs to the thread that shows it: a worker hands its table
// over instead of filling a dataset the views read.
void ClientDataSet::assertOwnThread() const
{
    Q_ASSERT_X(QThread::currentThread() == thread(), "ClientDataSet",
               "changed outside the thread that owns it");
}

bool ClientDataSet::isActive() const
{
    return d->active;
}

void ClientDataSet::close()
{
    assertOwnThread();
    // Unlike emptyDataSet, this also drops the fields, so requireField throws until data is
    // assigned again.
    d->table = Table();
    d->fields.clear();
    d->active = false;
    d->state = State::Browse;
    d->saved.clear();
    d->cur = -1;
    d->bof = d->eof = true;
    d->notifyReset();
    d->notifyCurrent();
}

void ClientDataSet::assignData(Table packet)
{
    assertOwnThread();
    // A pending edit or insert is dropped without cancel(), since the new table replaces it.
    d->setStructure(std::move(packet));
    d->resetCursor();
    d->notifyReset();
    d->notifyCurrent();
}

void ClientDataSet::copyReader(const Table &reader)
{
    assertOwnThread();
    // Same columns, same rows: sharing the reader's storage is the copy (it
    // detaches on the first write on either side).
    assignData(reader);
}

void ClientDataSet::emptyDataSet()
{
    assertOwnThread();
    d->requireActive();
    d->state = State::Browse;
    d->saved.clear();
    d->table.clear();
    d->resetCursor();
    d->notifyReset();
    d->notifyCurrent();
}

const Table &ClientDataSet::table() const
{
    return d->table;
}

int ClientDataSet::recordCount() const
{
    // Zero while closed, which makes eof() and bof() true and keeps the cursor at -1.
    return d->active ? d->table.rowCount() : 0;
}

bool ClientDataSet::isEmpty() const
{
    return recordCount() == 0;
}

void ClientDataSet::first()
{
    // Posting first commits a pending edit rather than losing it when the cursor moves; every move
    // below does the same.
    if (isEditing())
        post();
    d->bof = true;
    d->eof = isEmpty();
    // Example: with three rows, first() sets bof, clears eof and moves to row 0; with no rows both
    // flags stay set and the cursor is -1.
    d->moveTo(isEmpty() ? -1 : 0);
}

void ClientDataSet::last()
{
    if (isEditing())
        post();
    d->eof = true;
    d->bof = isEmpty();
    d->moveTo(recordCount() - 1);
}

void ClientDataSet::next()
{
    if (isEditing())
        post();
    // At the last row the cursor stays and only eof is raised: with rows 0..2, next() from row 2
    // leaves recNo() at 2 and eof() true.
    if (d->cur + 1 < recordCount()) {
        d->bof = false;
        d->eof = false;
        d->moveTo(d->cur + 1);
    } else {
        d->eof = true;
    }
}

void ClientDataSet::prior()
{
    if (isEditing())
        post();
    if (d->cur > 0) {
        d->bof = false;
        d->eof = false;
        d->moveTo(d->cur - 1);
    } else {
        d->bof = true;
    }
}

bool ClientDataSet::eof() const
{
    return d->eof || isEmpty();
}

bool ClientDataSet::bof() const
{
    return d->bof || isEmpty();
}

int ClientDataSet::recNo() const
{
    return d->cur;
}

void ClientDataSet::setRecNo(int row)
{
    if (isEmpty())
        return;
    if (isEditing())
        post();
    d->bof = d->eof = false;
    // Out-of-range rows are clamped: with five rows, setRecNo(9) lands on 4 and setRecNo(-3) on 0.
    d->moveTo(qBound(0, row, recordCount() - 1));
}

bool ClientDataSet::locate(QStringView field, const QVariant &value)
{
    // The field is checked before posting, so an unknown name throws without ending the edit.
    const int col = d->requireField(field);
    if (isEditing())
        post();
    const Table &t = d->table;
    const int rows = t.rowCount();
    // An invalid or null QVariant searches for the first null cell of the column.
    const bool wantNull = !value.isValid() || value.isNull();
    const ColumnType type = t.column(col).type;
    for (int r = 0; r < rows; ++r) {
        bool match = false;
        if (t.isNull(r, col)) {
            match = wantNull;
        } else if (wantNull) {
            match = false;
        } else {
            switch (type) {
            case ColumnType::String: match = t.stringView(r, col) == value.toString(); break;
            case ColumnType::Int32:
            case ColumnType::Int64:
            // Whole-number columns are compared as doubles, so 3, 3.0 or the string "3" matches a
            // stored 3, and a value that does not convert matches nothing.
            case ColumnType::Bool: {
                bool ok = false;
                const double v = value.toDouble(&ok);
                match = ok && double(t.integer(r, col)) == v;
                break;
            }
            case ColumnType::Double: {
                bool ok = false;
                const double v = value.toDouble(&ok);
                match = ok && t.real(r, col) == v;
                break;
            }
            default: match = t.value(r, col) == value; break;
            }
        }
        if (match) {
            d->bof = d->eof = false;
            d->moveTo(r);
            return true;
        }
    }
    return false;
}

int ClientDataSet::fieldCount() const
{
    return int(d->fields.size());
}

int ClientDataSet::fieldIndex(QStringView name) const
{
    return d->active ? d->table.columnIndex(name) : -1;
}

const FieldInfo &ClientDataSet::field(int index) const
{
    if (index < 0 || index >= d->fields.size())
        throw DataSetError(QStringLiteral("Alan sırası geçersiz: %1").arg(index).toStdString());
    return d->fields.at(index);
}

QVariant ClientDataSet::fieldValue(QStringView name) const
{
    const int col = d->requireField(name);
    if (d->cur < 0)
        return {};
    return d->table.value(d->cur, col);
}

QVariant ClientDataSet::value(int row, int col) const
{
    if (row < 0 || row >= recordCount() || col < 0 || col >= fieldCount())
        return {};
    return d->table.value(row, col);
}

QString ClientDataSet::displayText(int row, int col) const
{
    if (row < 0 || row >= recordCount() || col < 0 || col >= fieldCount())
        return {};
    const Table &t = d->table;
    // Null cells show as empty text whatever the field kind.
    if (t.isNull(row, col))
        return {};
    const FieldInfo &f = d->fields.at(col);
    const QLocale locale;
    switch (f.kind) {
    case FieldKind::String: return t.string(row, col);
    case FieldKind::Integer:
    case FieldKind::LargeInt:
        // Integers stay plain QString::number text unless a format is set; floats always go
        // through formatNumber, even with an empty format.
        if (!f.displayFormat.isEmpty())
            return formatNumber(double(t.integer(row, col)), f.displayFormat, locale);
        return QString::number(t.integer(row, col));
    case FieldKind::Float: return formatNumber(t.real(row, col), f.displayFormat, locale);
    case FieldKind::Boolean: return t.boolean(row, col) ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Date: return locale.toString(t.date(row, col), QLocale::ShortFormat);
    case FieldKind::DateTime: return locale.toString(t.dateTime(row, col), QLocale::ShortFormat);
    case FieldKind::Blob: return QStringLiteral("(BLOB)");
    }
    return {};
}

void ClientDataSet::setDisplayFormat(QStringView field, const QString &format)
{
    assertOwnThread();
    const int col = d->requireField(field);
    if (d->fields[col].displayFormat == format)
        return;
    d->fields[col].displayFormat = format;
    // Deferred as a content change, so enableControls replaces this signal with dataReset.
    if (d->disabled)
        d->contentChanged = true;
    else
        Q_EMIT displayFormatChanged();
}

void ClientDataSet::edit()
{
    assertOwnThread();
    d->requireActive();
    if (isEditing())
        return;
    // With no current record to save, editing an empty dataset starts an insert of a new row
    // instead.
    if (isEmpty()) {
        append();
        return;
    }
    d->saved.clear();
    for (int c = 0; c < fieldCount(); ++c)
        d->saved.append(d->table.value(d->cur, c));
    d->state = State::Edit;
}

void ClientDataSet::setFieldValue(QStringView name, const QVariant &value)
{
    assertOwnThread();
    const int col = d->requireField(name);
    if (!isEditing())
        throw DataSetError("Veri kümesi düzenleme durumunda değil");
    // A value the field cannot hold is refused rather than stored as null.
    if (value.isValid() && !value.isNull()) {
        bool ok = true;
        switch (d->fields[col].kind) {
        case FieldKind::Integer:
        case FieldKind::LargeInt: {
            const qint64 v = value.toLongLong(&ok);
            // Integer fields also reject values outside 32 bits: 3000000000 converts but is
            // refused.
            if (ok && d->fields[col].kind == FieldKind::Integer)
                ok = v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
            break;
        }
        // Float fields only need the value to convert to double; strings, dates and other kinds
        // are stored as given.
        case FieldKind::Float: value.toDouble(&ok); break;
        default: break;
        }
        if (!ok)
            throw DataSetError(QStringLiteral("'%1' %2 alanı için geçerli bir değer değil")
                                   .arg(value.toString(), d->fields[col].name)
                                   .toStdString());
    }
    // Written at once into the table; null or invalid values skip the checks, and no notification
    // goes out until post() or cancel().
    d->table.setValue(d->cur, col, value);
}

void ClientDataSet::post()
{
    assertOwnThread();
    if (!isEditing())
        return;
    // The values are already in the table, so posting only ends the state and reports the row
    // changed.
    d->state = State::Browse;
    d->saved.clear();
    d->notifyRow(d->cur);
}

void ClientDataSet::cancel()
{
    // Edit restores the saved values and reports the row changed; Insert removes the appended row;
    // Browse does nothing.
    if (d->state == State::Edit) {
        for (int c = 0; c < d->saved.size(); ++c)
            d->table.setValue(d->cur, c, d->saved.at(c));
        d->state = State::Browse;
        d->saved.clear();
        d->notifyRow(d->cur);
    } else if (d->state == State::Insert) {
        d->state = State::Browse;
        const int row = d->cur;
        d->table.removeRow(row);
        d->notifyRemoved(row);
        // The cursor returns to where it was before append(), clamped to the rows left: with rows
        // 0..2 and an append from row 1, cancel removes row 3 and returns to 1.
        d->cur = qBound(-1, d->beforeInsert, recordCount() - 1);
        d->eof = d->bof = isEmpty();
        d->notifyCurrent();
    }
}

void ClientDataSet::append()
{
    assertOwnThread();
    d->requireActive();
    if (isEditing())
        post();
    d->beforeInsert = d->cur;
    const int row = d->table.appendRow();
    d->state = State::Insert;
    d->saved.clear();
    // The insertion is announced before the cursor moves, so views have the row when
    // currentChanged names it.
    d->notifyInserted(row);
    d->bof = d->eof = false;
    d->moveTo(row);
}

void ClientDataSet::deleteRecord()
{
    assertOwnThread();
    d->requireActive();
    if (d->state == State::Insert) {
        // Deleting a row that is still being inserted is the same as cancelling it.
        cancel();
        return;
    }
    if (isEmpty())
        throw DataSetError("Boş veri kümesinde kayıt silinemez");
    d->state = State::Browse;
    d->saved.clear();
    const int row = d->cur;
    d->table.removeRow(row);
    d->notifyRemoved(row);
    // The next row takes the deleted row's place; deleting the last row moves back one, and
    // deleting the only row leaves -1.
    d->cur = qMin(row, recordCount() - 1);
    d->bof = d->eof = isEmpty();
    d->notifyCurrent();
}

bool ClientDataSet::isEditing() const
{
    return d->state != State::Browse;
}

bool ClientDataSet::isInserting() const
{
    return d->state == State::Insert;
}

void ClientDataSet::disableControls()
{
    // Nested disable/enable pairs are counted; only the outermost enable sends the held-back
    // signals, and an unmatched enable is ignored.
    ++d->disabled;
}

void ClientDataSet::enableControls()
{
    assertOwnThread();
    if (d->disabled == 0)
        return;
    if (--d->disabled > 0)
        return;
    const bool content = std::exchange(d->contentChanged, false);
    const bool cursor = std::exchange(d->cursorChanged, false);
    // Any content change becomes a single dataReset followed by currentChanged, so views rebuild
    // fully instead of replaying individual row signals.
    if (content)
        Q_EMIT dataReset();
    if (content || cursor)
        Q_EMIT currentChanged(d->cur);
}

bool ClientDataSet::controlsDisabled() const
{
    return d->disabled > 0;
}

} // namespace kolvar
