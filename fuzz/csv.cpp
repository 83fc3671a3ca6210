// The CSV reader on any bytes: it ends, its records' lines rise, a faulty
// record says why, an error names a line, and a device that gives the bytes a
// few at a time (so that every chunk boundary falls somewhere new) reads the
// very same records.
#include "fuzzcheck.h"

// The file readers' test has the device that trickles bytes.
#include "../tests/appserver/support/trickledevice.h"

#include <exchange/tablereader.h>

#include <QBuffer>
#include <QList>

#include <algorithm>
#include <cstring>

using namespace kolvar::server::exchange;
using kolvar::testing::TrickleDevice;

namespace {

struct Result {
    QList<RawRow> rows;
    QString error;
    qint64 errorLine = 0;
    QChar separator;
};

// `replacement`: the input holds U+FFFD itself (else only a faulty row may).
Result readAll(QIODevice *device, qint64 size, bool replacement)
{
    Result r;
    auto reader = openCsv(device);
    r.separator = reader->separator();
    FUZZ_CHECK(r.separator == u';' || r.separator == u',' || r.separator == u'\t');
    RawRow row;
    qint64 lastLine = 0;
    while (reader->next(row)) {
        FUZZ_CHECK(row.line > lastLine);
        FUZZ_CHECK(row.line <= size + 1);
        lastLine = row.line;
        if (row.fault.isEmpty()) {
            FUZZ_CHECK(!row.cells.isEmpty());
            FUZZ_CHECK(row.faultColumn == -1);
            for (const QString &cell : row.cells)
                FUZZ_CHECK(replacement || !cell.contains(QChar::ReplacementCharacter));
        } else {
            FUZZ_CHECK(row.faultColumn >= -1 && row.faultColumn < row.cells.size());
        }
        r.rows.append(row);
        FUZZ_CHECK(r.rows.size() <= size + 1);
    }
    FUZZ_CHECK(!reader->next(row)); // stays at the end
    r.error = reader->error();
    r.errorLine = reader->errorLine();
    if (!r.error.isEmpty())
        FUZZ_CHECK(r.errorLine >= 1 && r.errorLine <= size + 1);
    return r;
}

bool same(const Result &a, const Result &b)
{
    if (a.rows.size() != b.rows.size() || a.error != b.error || a.errorLine != b.errorLine ||
        a.separator != b.separator)
        return false;
    for (qsizetype i = 0; i < a.rows.size(); ++i) {
        const RawRow &x = a.rows[i], &y = b.rows[i];
        if (x.line != y.line || x.cells != y.cells || x.fault != y.fault || x.faultColumn != y.faultColumn)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const bool replacement = bytes.contains("\xEF\xBF\xBD");
    const Result whole = readAll(&buffer, qint64(size), replacement);
    TrickleDevice trickle(bytes, 1 + qint64(size % 5));
    FUZZ_CHECK(same(whole, readAll(&trickle, qint64(size), replacement)));
    return 0;
}
