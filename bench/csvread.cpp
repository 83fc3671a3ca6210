// Reading large files with the back office's file readers. A generated CSV
// of ROWS rows × 30 columns (codes, names with Turkish letters, some quoted
// with a separator or a line break inside, amounts with a decimal comma,
// dates, empty cells) is written to a temporary file, then read with
// openTableFile; then an .xlsx of ROWS / 10 rows × 30 columns (shared and
// inline strings, numbers) written part by part with libzip. For each: the
// file's size, rows/s and MiB/s of the read, and the peak resident memory
// (VmHWM, the peak reset before reading).
//
//   bench_csvread [rows]     (default 1000000)

#include <exchange/tablereader.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <ctime>

using namespace kolvar::server::exchange;

namespace {

// VmHWM (peak) or VmRSS of this process, KiB.
long statusKiB(const char *key)
{
    // Reads /proc/self/status and returns the first number after "key:", so a line "VmHWM:   12345
    // kB" gives 12345. Returns -1 when the file cannot be read or the key is missing.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// This thread's CPU time, seconds: on a busy machine steadier than the clock.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Writing "5" to clear_refs makes Linux reset the peak resident size (VmHWM) to the current one,
// so the peak measured next belongs to the reader. If the open fails, the peak still includes the
// writer's earlier memory.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Writes a UTF-8 BOM, a header column_0 to column_29 and CRLF-ended rows separated by ';'. It
// returns false when a write is short.
bool writeCsv(const QString &path, qint64 rows)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    chunk += "\xEF\xBB\xBF";
    for (int c = 0; c < 30; ++c)
        chunk += (c ? ";" : "") + QByteArray("column_") + QByteArray::number(c);
    chunk += "\r\n";
    static const char *const names[] = {"Çay Rize 1 kg", "Şeker küp 500 g", "Un tip 550", "Zeytinyağı 1 L",
                                        "Deterjan \"Süper\"; 3 kg"};
    for (qint64 r = 0; r < rows; ++r) {
        const QByteArray i = QByteArray::number(r);
        chunk += "STK-" + i + ';';
        const char *name = names[r % 5];
        // The one name that contains ';' is written quoted, with its inner quotes doubled, so the
        // separator stays inside the field.
        if (std::strchr(name, ';'))
            chunk += "\"Deterjan \"\"Süper\"\"; 3 kg\";";
        else
            chunk += QByteArray(name) + ';';
        for (int c = 2; c < 30; ++c) {
            // Columns 2 to 29 cycle by c % 7. For example r = 3, c = 7 gives the amount "100,3"
            // (93 + 7 = 100, then r % 100 after the comma). Dates like "2024-04-12" come from r =
            // 12 (month 1 + 12 % 9, day 10 + 12 % 10). Every 50th row has a quoted cell with a
            // line break inside.
            switch (c % 7) {
            case 0:
                chunk += QByteArray::number((r * 31 + c) % 100000) + ',' + QByteArray::number(r % 100);
                break;
            case 1: chunk += QByteArray::number(r * c % 977); break;
            case 2:
                chunk += "2024-0" + QByteArray::number(1 + r % 9) + "-1" + QByteArray::number(r % 10);
                break;
            case 3: break; // empty
            case 4: chunk += r % 50 == 0 ? QByteArray("\"iki\nsatır\"") : QByteArray("adet"); break;
            case 5: chunk += "KDV %18"; break;
            default: chunk += "8690" + QByteArray::number(100000000 + r); break;
            }
            // No separator follows column 29, so each row has 30 cells.
            if (c < 29)
                chunk += ';';
        }
        chunk += "\r\n";
        // The buffer is written out once it passes 1 MiB, so the writer's memory stays small
        // whatever the row count.
        if (chunk.size() > (1 << 20)) {
            if (f.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    // Writes the remainder, which may be smaller than 1 MiB or empty.
    return f.write(chunk) == chunk.size();
}

// The sheet's XML goes to a file first, so that libzip deflates it from
// there and the writer's memory does not count against the reader's.
bool writeXlsx(const QString &dir, const QString &path, qint64 rows)
{
    const QString sheetPath = dir + QStringLiteral("/sheet1.xml");
    {
        QFile f(sheetPath);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        QByteArray chunk = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<sheetData>";
        // Column letters A to Z, then AA to AD, to make 30 columns.
        QList<QByteArray> columns;
        for (char c = 'A'; c <= 'Z'; ++c)
            columns.append(QByteArray(1, c));
        for (char c = 'A'; columns.size() < 30; ++c)
            columns.append(QByteArray("A") + c);
        for (qint64 r = 1; r <= rows; ++r) {
            const QByteArray n = QByteArray::number(r);
            chunk += "<row r=\"" + n + "\">";
            for (int c = 0; c < 30; ++c) {
                const QByteArray ref = columns[c] + n;
                // Cells cycle by c % 5: an index r % 5 into the five shared strings, an inline
                // string, a decimal ending in .25, no cell at all (the reader sees a gap), or the
                // integer r * c.
                switch (c % 5) {
                case 0:
                    chunk += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(r % 5) + "</v></c>";
                    break;
                case 1:
                    chunk += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>STK-" + n + "</t></is></c>";
                    break;
                case 2:
                    chunk += "<c r=\"" + ref + "\"><v>" + QByteArray::number(r % 1000) + ".25</v></c>";
                    break;
                case 3: break; // a gap
                default: chunk += "<c r=\"" + ref + "\"><v>" + QByteArray::number(r * c) + "</v></c>"; break;
                }
            }
            chunk += "</row>";
            // The sheet XML is flushed at 1 MiB the same way as the CSV.
            if (chunk.size() > (1 << 20)) {
                if (f.write(chunk) != chunk.size())
                    return false;
                chunk.clear();
            }
        }
        chunk += "</sheetData></worksheet>";
        if (f.write(chunk) != chunk.size())
            return false;
    }
    int error = 0;
    // ZIP_TRUNCATE discards any existing archive at the path.
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    // Adds a part from a string literal. With freep 0, libzip does not free the buffer; the
    // literals outlive zip_close, when libzip reads the data.
    auto add = [&](const char *name, const char *text) {
        zip_source_t *source = zip_source_buffer(zip, text, std::strlen(text), 0);
        return source && zip_file_add(zip, name, source, 0) >= 0;
    };
    // The workbook names one sheet through relationship rId1; the fifth shared string is split
    // into rich-text runs, so the reader must join "Deterjan" and " Süper".
    bool ok = add("xl/workbook.xml",
                  "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                  "<sheets><sheet name=\"Stoklar\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>") &&
              add("xl/_rels/workbook.xml.rels",
                  "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
                  "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                  "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>") &&
              add("xl/sharedStrings.xml", "<sst><si><t>Çay Rize 1 kg</t></si><si><t>Şeker küp 500 g</t></si>"
                                          "<si><t>Un tip 550</t></si><si><t>Zeytinyağı 1 L</t></si>"
                                          "<si><r><t>Deterjan</t></r><r><t> Süper</t></r></si></sst>");
    // Length -1 takes the whole sheet file; libzip reads and deflates it from disk when the
    // archive is closed.
    zip_source_t *sheet = zip_source_file(zip, QFile::encodeName(sheetPath).constData(), 0, -1);
    ok = ok && sheet && zip_file_add(zip, "xl/worksheets/sheet1.xml", sheet, 0) >= 0;
    // The temporary sheet file is removed only after a successful close, since the close is where
    // libzip reads it.
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        return false;
    }
    QFile::remove(sheetPath);
    return ok;
}

// Reads `path` whole, prints the figures; false on an error.
bool readAndReport(const char *what, const QString &path)
{
    // The size is taken before the peak reset and the timers, so only opening and reading are
    // measured.
    const qint64 bytes = QFile(path).size();
    resetPeak();
    const long rssBefore = statusKiB("VmRSS");
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = cpuSeconds();
    QString error;
    auto reader = openTableFile(path, QString(), &error);
    if (!reader) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    RawRow row;
    qint64 records = 0, cells = 0, faults = 0;
    // Counts records, cells in every row, and rows whose fault text is not empty; reading stops
    // when next returns false.
    while (reader->next(row)) {
        ++records;
        cells += row.cells.size();
        faults += !row.fault.isEmpty();
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuStart;
    // A reader error is checked after the loop, so a read that stopped early is reported with its
    // line instead of figures.
    if (!reader->error().isEmpty()) {
        std::fprintf(stderr, "error: %s at line %lld\n", qPrintable(reader->error()),
                     static_cast<long long>(reader->errorLine()));
        return false;
    }
    std::printf("%s: %.1f MiB, %lld records, %lld cells, %lld faulty\n", what, double(bytes) / (1 << 20),
                static_cast<long long>(records), static_cast<long long>(cells),
                static_cast<long long>(faults));
    // Rows/s and MiB/s are divided by CPU seconds, not by the wall-clock time printed beside them.
    std::printf("  %.2f s CPU (%.2f s by the clock): %.0f rows/s, %.1f MiB/s of CPU time\n", cpu, seconds,
                double(records) / cpu, double(bytes) / (1 << 20) / cpu);
    std::printf("  resident: %ld KiB before, peak while reading %ld KiB (VmHWM)\n", rssBefore,
                statusKiB("VmHWM"));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The row count comes from the first argument, 1000000 by default; the .xlsx gets a tenth of
    // it, so 100000 rows by default.
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("bench.csv"));
    const QString xlsx = dir.filePath(QStringLiteral("bench.xlsx"));
    if (!writeCsv(csv, rows) || !writeXlsx(dir.path(), xlsx, rows / 10)) {
        std::fprintf(stderr, "cannot write the files in %s\n", qPrintable(dir.path()));
        return 1;
    }
    std::printf("%lld CSV rows, %lld .xlsx rows, 30 columns\n", static_cast<long long>(rows),
                static_cast<long long>(rows / 10));
    // The .xlsx is read only if the CSV read succeeded; any failure gives exit code 1.
    return readAndReport("CSV", csv) && readAndReport(".xlsx", xlsx) ? 0 : 1;
}
