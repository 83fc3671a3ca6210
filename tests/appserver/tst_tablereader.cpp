// The streaming readers of the back office's files: CSV from a device and
// .xlsx through libzip (files made here with libxlsxwriter, or written part
// by part with libzip for what libxlsxwriter does not write).

#include "support/trickledevice.h"

#include <exchange/numbers.h>
#include <exchange/tablereader.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>

using namespace kolvar::server::exchange;
using kolvar::testing::TrickleDevice;

namespace {

// `rows` generated rows of a product list, made as they are read: row i
// (line i + 2) is  i;"Name i; ""quoted""";12.50;<i % 7 == 0: a two-line note>
class GeneratedCsv final : public QIODevice
{
public:
    // Queues the header as the first pending bytes and opens the device read-only at once, so
    // openCsv can read from it without an open call; m_rows data rows follow the header.
    explicit GeneratedCsv(qint64 rows) : m_rows(rows)
    {
        m_pending = "code;name;price;note\r\n";
        open(QIODevice::ReadOnly);
    }
    // Being sequential, the device gives the reader no size and no seeking, so it must read the
    // rows as a stream over many readData calls.
    bool isSequential() const override { return true; }

protected:
    // Tops up m_pending only while fewer than maxSize unread bytes are waiting, so memory stays
    // near one request plus one row. For example, with maxSize 16 the first call finds the 22-byte
    // header waiting, skips the loop and copies 16 bytes; the next call sees 6 unread bytes, drops
    // the 16 consumed ones and appends row 0.
    qint64 readData(char *out, qint64 maxSize) override
    {
        while (m_pending.size() - m_offset < maxSize && m_next < m_rows) {
            // Compacting before each append keeps m_offset pointing into the same bytes it
            // counted, and stops consumed rows from piling up.
            m_pending.remove(0, m_offset);
            m_offset = 0;
            const QByteArray i = QByteArray::number(m_next);
            // Row 0 comes out as 0;"Name 0; ""quoted""";12.50;"first then second on the next
            // line", so every seventh row takes two physical lines; generatedCsv's line arithmetic
            // depends on this.
            m_pending += i + ";\"Name " + i + "; \"\"quoted\"\"\";12.50;" +
                         (m_next % 7 == 0 ? QByteArray("\"first\nsecond\"") : QByteArray("plain")) + "\r\n";
            ++m_next;
        }
        // n is zero only once every row has been made and copied; -1 then tells QIODevice that the
        // data has ended.
        const qint64 n = qMin(maxSize, qint64(m_pending.size() - m_offset));
        if (n <= 0)
            return -1;
        memcpy(out, m_pending.constData() + m_offset, size_t(n));
        m_offset += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // m_next counts the rows already appended to m_pending; m_offset counts the bytes of m_pending
    // already handed out.
    qint64 m_rows, m_next = 0;
    QByteArray m_pending;
    qsizetype m_offset = 0;
};

// Turns CR and LF into the two-character texts \r and \n, so a multi-line cell stays on one line
// of an expected list: one, LF, two becomes one\ntwo.
QString escaped(QString cell)
{
    return cell.replace(u'\r', QLatin1String("\\r")).replace(u'\n', QLatin1String("\\n"));
}

// Every record as "LINE cell|cell|..." (a faulty one "LINE !fault@column
// cells"), then "error: TEXT @LINE" when reading stopped early.
QStringList readAll(TableReader &reader)
{
    // One text per record; an error line, if any, comes last because next() has returned false by
    // then.
    QStringList out;
    // A single RawRow is reused: next() fills it on each call.
    RawRow row;
    while (reader.next(row)) {
        QStringList cells;
        for (const QString &c : row.cells)
            cells.append(escaped(c));
        QString text = QString::number(row.line) + u' ';
        // A non-empty fault marks a record that was still returned; faultColumn is printed as it
        // is, and the expectations show -1 for faults that concern the whole record.
        if (!row.fault.isEmpty())
            text += QStringLiteral("!%1@%2 ").arg(row.fault).arg(row.faultColumn);
        out.append(text + cells.join(u'|'));
    }
    // error() is checked only after the loop, because a stopping error is what ends reading early;
    // errorLine() names the line where it arose.
    if (!reader.error().isEmpty())
        out.append(QStringLiteral("error: %1 @%2").arg(reader.error()).arg(reader.errorLine()));
    return out;
}

// The reader is declared after the buffer, so it is destroyed first and never outlives the device
// it reads.
QStringList readCsv(const QByteArray &data, QChar *separator = nullptr)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // openCsv picks the separator from the data; it is handed back only when the caller asks for
    // it.
    auto reader = openCsv(&buffer);
    if (separator)
        *separator = reader->separator();
    return readAll(*reader);
}

QStringList readTrickled(const QByteArray &data, qint64 step)
{
    // Gives the same bytes as readCsv through TrickleDevice, which the csv test describes as
    // giving a few bytes at a time; results must match the single-buffer read.
    TrickleDevice device(data, step);
    auto reader = openCsv(&device);
    return readAll(*reader);
}

// An .xlsx written part by part: the package's plumbing around `sheets`
// (name → worksheet XML) and an optional sharedStrings.xml.
void writeZip(const QString &path, const QList<std::pair<QString, QByteArray>> &parts)
{
    // zip_open fills error only when it fails.
    int error = 0;
    // ZIP_TRUNCATE empties an existing archive, so a path can be written again, as xlsxHandmade
    // does with handmade.xlsx.
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // QVERIFY returns from this helper only; the calling test goes on, but QTest has already
    // marked it failed.
    QVERIFY(zip);
    for (const auto &[name, data] : parts) {
        // libzip copies nothing: the buffer must live until zip_close.
        void *copy = malloc(size_t(data.size()));
        memcpy(copy, data.constData(), size_t(data.size()));
        // The final 1 hands the malloc'd copy to libzip, which frees it.
        zip_source_t *source = zip_source_buffer(zip, copy, zip_uint64_t(data.size()), 1);
        QVERIFY(source);
        // zip_file_add returns the new entry's index, which is zero or more on success; names are
        // stored as UTF-8.
        QVERIFY(zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) >= 0);
    }
    // Only zip_close writes the archive, reading the buffered parts at that point.
    QCOMPARE(zip_close(zip), 0);
}

// Sheet i is listed in workbook.xml with sheetId i+1 and r:id rId(i+1); that id is mapped in the
// rels part to worksheets/sheet(i+1).xml, and the sheet's rows are wrapped in worksheet and
// sheetData.
void writeHandmadeXlsx(const QString &path, const QList<std::pair<QString, QByteArray>> &sheets,
                       const QByteArray &sharedStrings = {})
{
    QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    QList<std::pair<QString, QByteArray>> parts;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        // Numbering is 1-based: the first sheet becomes sheet1.xml with rId1, which is the name
        // the broken-part error in xlsxFaults mentions.
        const QByteArray n = QByteArray::number(i + 1);
        workbook +=
            "<sheet name=\"" + sheets[i].first.toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" +
                n + ".xml\"/>";
        parts.append(
            {QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                 sheets[i].second + "</sheetData></worksheet>"});
    }
    // isNull, not isEmpty: the default argument {} is null and adds no shared-strings part; a
    // non-null empty array would still add an empty sst.
    if (!sharedStrings.isNull()) {
        // The id rIdS cannot clash with the numbered sheet ids.
        rels += "<Relationship Id=\"rIdS\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                "Target=\"sharedStrings.xml\"/>";
        parts.append({QStringLiteral("xl/sharedStrings.xml"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                          sharedStrings + "</sst>"});
    }
    parts.append({QStringLiteral("xl/workbook.xml"), workbook + "</sheets></workbook>"});
    parts.append({QStringLiteral("xl/_rels/workbook.xml.rels"), rels + "</Relationships>"});
    writeZip(path, parts);
}

// An empty sheet name opens the first sheet, as the tests use it. A failed open becomes the single
// line "open failed: " plus the message, so a QCOMPARE shows the reason.
QStringList readFile(const QString &path, const QString &sheet, QString *error = nullptr)
{
    QString e;
    auto reader = openTableFile(path, sheet, &e);
    if (error)
        *error = e;
    if (!reader)
        return {QStringLiteral("open failed: ") + e};
    return readAll(*reader);
}

} // namespace

// Each slot with a _data partner runs once per row of that table.
class TstTableReader : public QObject
{
    Q_OBJECT

private slots:
    void csv_data();
    void csv();
    void csvFaults_data();
    void csvFaults();
    void overlongLines();
    void generatedCsv();
    void csvFileByContent();
    void xlsxWritten();
    void xlsxHandmade();
    void xlsxFaults();
    void xlsxLargeSheet();
    void decimals_data();
    void decimals();
    void flags_data();
    void flags();

private:
    // One temporary directory holds the files of every test; names are fixed, so a test that
    // writes a path again replaces the earlier file.
    QTemporaryDir m_dir;
};

// Each row gives the bytes, the separator openCsv should report, and the records in readAll's
// form. Line numbers count physical lines, including blank lines, which are counted but never
// reported.
void TstTableReader::csv_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("semicolon, LF") << QByteArray("code;name\n1;Çay\n2;Şeker\n") << ";"
                                   << QStringList{"1 code|name", "2 1|Çay", "3 2|Şeker"};
    QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF"
                                       "code;name\n1;a\n")
                         << ";" << QStringList{"1 code|name", "2 1|a"};
    // Nothing to count still yields semicolon as the separator, as with empty and one-column
    // input.
    QTest::newRow("BOM only") << QByteArray("\xEF\xBB\xBF") << ";" << QStringList{};
    QTest::newRow("empty") << QByteArray() << ";" << QStringList{};
    QTest::newRow("comma, CRLF") << QByteArray("a,b,c\r\n1,2,3\r\n") << ","
                                 << QStringList{"1 a|b|c", "2 1|2|3"};
    // The separator is chosen from the header: a tab, b tab, c;d has two tabs against one
    // semicolon, so tab wins and the semicolons stay inside the cells.
    QTest::newRow("tab") << QByteArray("a\tb\tc;d\n1\t2\t3;4\n") << "\t"
                         << QStringList{"1 a|b|c;d", "2 1|2|3;4"};
    // On equal counts semicolon wins over tab and comma, and tab wins over comma.
    QTest::newRow("tie: semicolon before tab and comma")
        << QByteArray("a;b\tc,d\n1;2\t3,4\n") << ";" << QStringList{"1 a|b\tc,d", "2 1|2\t3,4"};
    QTest::newRow("tie: tab before comma") << QByteArray("a\tb,c\n") << "\t" << QStringList{"1 a|b,c"};
    QTest::newRow("one column") << QByteArray("code\n1\n") << ";" << QStringList{"1 code", "2 1"};
    // Counting skips quoted text: the header has two commas outside quotes and none of its
    // semicolons count.
    QTest::newRow("separators in quotes do not count")
        << QByteArray("\"a;b;c\",d,e\n1,2,3\n") << "," << QStringList{"1 a;b;c|d|e", "2 1|2|3"};
    // A quote in the middle of an unquoted header field does not start quoting, so both commas
    // after it still count.
    QTest::newRow("a quote inside a header field opens nothing")
        << QByteArray("size 5\" a,b,c;d\n1,2,3;4\n") << "," << QStringList{"1 size 5\" a|b|c;d", "2 1|2|3;4"};
    QTest::newRow("doubled quotes in the header") << QByteArray("\"say \"\"a;b;c\"\"\",x,y\n1,2,3\n") << ","
                                                  << QStringList{"1 say \"a;b;c\"|x|y", "2 1|2|3"};
    QTest::newRow("quoted separator")
        << QByteArray("a;b\n\"x;y\";z\n") << ";" << QStringList{"1 a|b", "2 x;y|z"};
    // Four quote characters make a quoted field that holds one quote.
    QTest::newRow("doubled quotes") << QByteArray("a;b\n\"say \"\"hi\"\"\";\"\"\"\"\n") << ";"
                                    << QStringList{"1 a|b", "2 say \"hi\"|\""};
    QTest::newRow("empty quoted field")
        << QByteArray("a;b;c\n\"\";x;\"\"\n") << ";" << QStringList{"1 a|b|c", "2 |x|"};
    QTest::newRow("multi-line quoted field") << QByteArray("a;b\n1;\"one\ntwo\nthree\"\n2;x\n") << ";"
                                             << QStringList{"1 a|b", "2 1|one\\ntwo\\nthree", "5 2|x"};
    QTest::newRow("multi-line quoted field, CRLF") << QByteArray("a;b\r\n1;\"one\r\ntwo\"\r\n2;x\r\n") << ";"
                                                   << QStringList{"1 a|b", "2 1|one\\r\\ntwo", "4 2|x"};
    QTest::newRow("line break at the start of a quoted field")
        << QByteArray("a;b\n\"\nx\";y\nz;w\n") << ";" << QStringList{"1 a|b", "2 \\nx|y", "4 z|w"};
    QTest::newRow("blank lines skipped, counted")
        << QByteArray("a;b\n\n1;2\r\n\r\n\r\n3;4\n\n") << ";" << QStringList{"1 a|b", "3 1|2", "6 3|4"};
    QTest::newRow("blank lines before the header")
        << QByteArray("\n\r\na,b\n1,2\n") << "," << QStringList{"3 a|b", "4 1|2"};
    QTest::newRow("no newline at the end") << QByteArray("a;b\n1;2") << ";" << QStringList{"1 a|b", "2 1|2"};
    QTest::newRow("quoted last field, no newline at the end")
        << QByteArray("a;b\n1;\"2\"") << ";" << QStringList{"1 a|b", "2 1|2"};
    QTest::newRow("empty fields") << QByteArray("a;b;c\n;;\n1;;\n") << ";"
                                  << QStringList{"1 a|b|c", "2 ||", "3 1||"};
    QTest::newRow("separator at the end, no newline")
        << QByteArray("a;b\n1;") << ";" << QStringList{"1 a|b", "2 1|"};
    QTest::newRow("quote inside an unquoted field is text")
        << QByteArray("a;b\n5\" pipe;x\n") << ";" << QStringList{"1 a|b", "2 5\" pipe|x"};
    // Text after a closing quote is appended to the cell: "ab" followed by c reads as abc.
    QTest::newRow("text after the closing quote is kept")
        << QByteArray("a;b\n\"ab\"c;d\n") << ";" << QStringList{"1 a|b", "2 abc|d"};
    QTest::newRow("spaces kept") << QByteArray("a;b\n x ; y\n") << ";" << QStringList{"1 a|b", "2  x | y"};
    // A lone CR ends a line just as LF does.
    QTest::newRow("bare CR ends a line")
        << QByteArray("a;b\r1;2\r3;4") << ";" << QStringList{"1 a|b", "2 1|2", "3 3|4"};
    QTest::newRow("CR LF split from each other counts once")
        << QByteArray("a;b\r\n\r\n1;2\r\n") << ";" << QStringList{"1 a|b", "3 1|2"};
    QTest::newRow("four-byte UTF-8") << QByteArray("a\n\xF0\x9F\x98\x80\n") << ";"
                                     << QStringList{"1 a", QString::fromUtf8("2 \xF0\x9F\x98\x80")};
    // QString::fromUtf8 drops a BOM that opens a cell (as when two files were
    // joined); one further in is kept.
    QTest::newRow("a BOM opening a cell is dropped")
        << QByteArray("a;b\nx;\xEF\xBB\xBFy\xEF\xBB\xBF\n") << ";"
        << QStringList{"1 a|b", QString::fromUtf8("2 x|y\xEF\xBB\xBF")};
}

// The separator is compared only for the whole-buffer read.
void TstTableReader::csv()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, separator);
    QFETCH(QStringList, rows);
    QChar found;
    QCOMPARE(readCsv(input, &found), rows);
    QCOMPARE(QString(found), separator);
    // The same from a device that gives a few bytes at a time.
    for (qint64 step : {1, 2, 3, 7})
        QCOMPARE(readTrickled(input, step), rows);
}

// Two kinds of outcome: a stopping error, which ends reading with an error line, and a row fault,
// where the record is still returned with replacement characters and the first faulty column
// (0-based), and reading goes on.
void TstTableReader::csvFaults_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("unclosed quote at the end") << QByteArray("a;b\n1;2\n3;\"open\nstill\nopen\n")
                                               << QStringList{"1 a|b", "2 1|2", "error: unclosed quote @3"};
    QTest::newRow("unclosed quote in the header")
        << QByteArray("\"a;b\n1;2\n") << QStringList{"error: unclosed quote @1"};
    // The length 10 is given because the bytes hold NULs, which would cut a plain C string short;
    // the error arrives before any record.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE"
                                          "a\0;\0b\0\n\0",
                                          10)
                            << QStringList{"error: UTF-16 text: save the file as CSV UTF-8 @1"};
    // Column 1 is the second cell; row 4 is still read after the faulty row.
    QTest::newRow("broken UTF-8, next row read")
        << QByteArray("a;b;c\n1;2;3\nx;\xC3(;z\n4;5;6\n")
        << QStringList{"1 a|b|c", "2 1|2|3", QString::fromUtf8("3 !invalid UTF-8@1 x|\xEF\xBF\xBD(|z"),
                       "4 4|5|6"};
    QTest::newRow("Latin-1 text") << QByteArray("a;b\n\xE7"
                                                "ay;x\n1;2\n")
                                  << QStringList{"1 a|b",
                                                 QString::fromUtf8("2 !invalid UTF-8@0 \xEF\xBF\xBD"
                                                                   "ay|x"),
                                                 "3 1|2"};
    // The expected strings hold one replacement character per rejected byte in this row and the
    // next two.
    QTest::newRow("truncated sequence at the end of a cell")
        << QByteArray("a;b\nx;\xE2\x82\n")
        << QStringList{"1 a|b", QString::fromUtf8("2 !invalid UTF-8@1 x|\xEF\xBF\xBD\xEF\xBF\xBD")};
    QTest::newRow("overlong encoding")
        << QByteArray("a\n\xC0\xAF\n")
        << QStringList{"1 a", QString::fromUtf8("2 !invalid UTF-8@0 \xEF\xBF\xBD\xEF\xBF\xBD")};
    QTest::newRow("surrogate")
        << QByteArray("a\n\xED\xA0\x80\n")
        << QStringList{"1 a", QString::fromUtf8("2 !invalid UTF-8@0 \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD")};
    // Both the second and third cells are bad, but only the first faulty column, 1, is given.
    QTest::newRow("first faulty column is named")
        << QByteArray("a;b;c\n1;\xFF;\xFF\n")
        << QStringList{"1 a|b|c", QString::fromUtf8("2 !invalid UTF-8@1 1|\xEF\xBF\xBD|\xEF\xBF\xBD")};
}

// Steps 1 and 3 put read boundaries inside the bad byte sequences.
void TstTableReader::csvFaults()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, rows);
    QCOMPARE(readCsv(input), rows);
    for (qint64 step : {1, 3})
        QCOMPARE(readTrickled(input, step), rows);
}

void TstTableReader::overlongLines()
{
    // The unquoted record is 1000 bytes past kMaxRecordBytes.
    const QByteArray big(kMaxRecordBytes + 1000, 'x');
    // Unquoted, then quoted with separators and line breaks inside.
    QByteArray quoted = "\"" + QByteArray(kMaxRecordBytes / 2, 'q') + ";\n\"\";" +
                        QByteArray(kMaxRecordBytes / 2, 'r') + "\"";
    const QByteArray input = "a;b\n1;" + big + "\n2;ok\n" + quoted + ";x\n3;fine\r\n" + big;
    // The quoted record spans lines 4 and 5.
    const QStringList rows{"1 a|b",    "2 !line longer than 1 MiB@-1 ",
                           "3 2|ok",   "4 !line longer than 1 MiB@-1 ",
                           "6 3|fine", "7 !line longer than 1 MiB@-1 "};
    QCOMPARE(readCsv(input), rows);
    // The same result is expected when the overlong records come through the trickled device over
    // many reads.
    QCOMPARE(readTrickled(input, 4093), rows);

    // Exactly the limit is still taken.
    const QByteArray limit = "a\n" + QByteArray(kMaxRecordBytes, 'y') + "\nz\n";
    const QStringList taken = readCsv(limit);
    QCOMPARE(taken.size(), 3);
    // The record line is "2 " plus the cell, so a length of 2 + kMaxRecordBytes proves the whole
    // cell was kept.
    QCOMPARE(taken[1].size(), 2 + kMaxRecordBytes);
    QCOMPARE(taken[2], QStringLiteral("3 z"));

    // An overlong record whose quote never closes: the file ends in an error.
    QCOMPARE(readCsv("a\n1\n\"" + big + "\n"), (QStringList{"1 a", "2 1", "error: unclosed quote @3"}));
}

void TstTableReader::generatedCsv()
{
    // 200000 rows pass through the sequential GeneratedCsv over many reads, so only a streaming
    // reader gets through.
    const qint64 count = 200000;
    GeneratedCsv device(count);
    auto reader = openCsv(&device);
    QCOMPARE(reader->separator(), QChar(u';'));
    RawRow row;
    QVERIFY(reader->next(row));
    QCOMPARE(row.cells, (QStringList{"code", "name", "price", "note"}));
    qint64 read = 0, line = 2;
    while (reader->next(row)) {
        // The price cell is not checked. QFAIL stops at the first mismatching row with one message
        // instead of running a compare for every row.
        if (!row.fault.isEmpty() || row.cells.size() != 4 || row.line != line ||
            row.cells[0] != QString::number(read) ||
            row.cells[1] != QStringLiteral("Name %1; \"quoted\"").arg(read) ||
            row.cells[3] != (read % 7 == 0 ? QStringLiteral("first\nsecond") : QStringLiteral("plain")))
            QFAIL(qPrintable(QStringLiteral("row %1 (line %2): %3 %4")
                                 .arg(read)
                                 .arg(row.line)
                                 .arg(row.fault, row.cells.join(u'|'))));
        line += read % 7 == 0 ? 2 : 1;
        ++read;
    }
    QCOMPARE(reader->error(), QString());
    QCOMPARE(read, count);
}

// A CSV written to disk with a BOM and CRLF, opened through openTableFile, reports its separator
// like openCsv does.
void TstTableReader::csvFileByContent()
{
    const QString path = m_dir.filePath(QStringLiteral("plain.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBFkod,ad\r\nPK1,x\r\n");
    file.close();
    QString error;
    auto reader = openTableFile(path, QString(), &error);
    QVERIFY(reader);
    QCOMPARE(reader->separator(), QChar(u','));
    QCOMPARE(readAll(*reader), (QStringList{"1 kod|ad", "2 PK1|x"}));

    // A file that does not exist gives a null reader and a message containing "cannot open".
    QVERIFY(!openTableFile(m_dir.filePath(QStringLiteral("none.csv")), QString(), &error));
    QVERIFY2(error.contains(QLatin1String("cannot open")), qPrintable(error));
}

void TstTableReader::xlsxWritten()
{
    const QString path = m_dir.filePath(QStringLiteral("written.xlsx"));
    {
        lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet *first = workbook_add_worksheet(wb, "Stoklar");
        worksheet_write_string(first, 0, 0, "kod", nullptr);
        worksheet_write_string(first, 0, 1, "ad", nullptr);
        worksheet_write_string(first, 0, 2, "fiyat", nullptr);
        worksheet_write_string(first, 1, 0, "A-1", nullptr);
        worksheet_write_string(first, 1, 1, "Çay \"Rize\"; 1 kg", nullptr);
        worksheet_write_number(first, 1, 2, 12.5, nullptr);
        // The missing B3 reads as an empty cell between A-2 and 7; the boolean in D3 reads as 1.
        worksheet_write_string(first, 2, 0, "A-2", nullptr); // a gap: B3 is not there
        worksheet_write_number(first, 2, 2, 7, nullptr);
        worksheet_write_boolean(first, 2, 3, 1, nullptr);
        // Row 4 left out; row 5 has a formula's text and a rich string.
        worksheet_write_formula_str(first, 4, 0, "=\"A-\"&\"3\"", nullptr, "A-3");
        lxw_format *bold = workbook_add_format(wb);
        format_set_bold(bold);
        lxw_rich_string_tuple part1{bold, const_cast<char *>("Kalın")};
        lxw_rich_string_tuple part2{nullptr, const_cast<char *>(" ve düz")};
        lxw_rich_string_tuple *rich[] = {&part1, &part2, nullptr};
        worksheet_write_rich_string(first, 4, 1, rich, nullptr);
        worksheet_write_number(first, 4, 2, -0.25, nullptr);
        worksheet_write_number(first, 5, 4, 3.0e-7, nullptr); // E6 only
        worksheet_write_blank(first, 6, 0, bold);             // formatted but empty: skipped

        lxw_worksheet *second = workbook_add_worksheet(wb, "Fiyatlar");
        worksheet_write_string(second, 0, 0, "kod", nullptr);
        // With default options both sheets point at the same shared-strings entry for this text.
        worksheet_write_string(second, 1, 0, "Kalın", nullptr); // shared with the first sheet
        worksheet_write_number(second, 1, 1, 100, nullptr);
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
    }
    const QStringList first{"1 kod|ad|fiyat", "2 A-1|Çay \"Rize\"; 1 kg|12.5", "3 A-2||7|1",
                            "5 A-3|Kalın ve düz|-0.25", "6 ||||3E-07"};
    QString error;
    auto reader = openTableFile(path, QString(), &error);
    QVERIFY2(reader, qPrintable(error));
    // An .xlsx reader reports a null QChar as its separator.
    QCOMPARE(reader->separator(), QChar());
    QCOMPARE(readAll(*reader), first);
    // The sheet name is matched regardless of case: stoklar finds Stoklar.
    QCOMPARE(readFile(path, QStringLiteral("stoklar")), first);
    QCOMPARE(readFile(path, QStringLiteral("Fiyatlar")), (QStringList{"1 kod", "2 Kalın|100"}));

    // An unknown sheet gives a null reader and a message listing the sheets in workbook order.
    QVERIFY(!openTableFile(path, QStringLiteral("Müşteriler"), &error));
    QCOMPARE(error,
             QStringLiteral("%1 has no sheet named 'Müşteriler' (sheets: Stoklar, Fiyatlar)").arg(path));

    // constant_memory: strings are written inline.
    const QString inlinePath = m_dir.filePath(QStringLiteral("inline.xlsx"));
    {
        // Zero-initialising the options keeps every setting at its default apart from
        // constant_memory.
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(QFile::encodeName(inlinePath).constData(), &options);
        // A null name leaves the sheet with libxlsxwriter's default name; an empty sheet argument
        // opens it anyway.
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        worksheet_write_string(ws, 0, 0, "kod", nullptr);
        worksheet_write_string(ws, 0, 2, "not", nullptr);
        worksheet_write_string(ws, 1, 0, "B-7", nullptr);
        worksheet_write_number(ws, 1, 1, 1234567, nullptr);
        worksheet_write_string(ws, 1, 2, "iki\nsatır", nullptr);
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
    }
    // The empty B1 still takes a place, and 1234567 comes out without an exponent.
    QCOMPARE(readFile(inlinePath, QString()), (QStringList{"1 kod||not", "2 B-7|1234567|iki\\nsatır"}));
}

void TstTableReader::xlsxHandmade()
{
    const QString path = m_dir.filePath(QStringLiteral("handmade.xlsx"));
    // Shared entry 1 has two runs that join into "ön ek", while its rPh text is left out; entry 2
    // is an empty string.
    const QByteArray shared = "<si><t>kod</t></si>"
                              "<si><r><t>ön</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> ek</t></r>"
                              "<rPh sb=\"0\" eb=\"1\"><t>ふりがな</t></rPh></si>"
                              "<si><t/></si>";
    // Row 1 fills the missing B1 with an empty cell.
    const QByteArray sheet =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
        // Cells and rows without references follow the previous ones.
        "<row><c "
        "t=\"inlineStr\"><is><t>x</t></is></c><c><v>12.0</v></c><c><v>3.3000000000000003</v></c></row>"
        "<row r=\"4\" spans=\"1:3\"><c r=\"B4\" t=\"s\"><v>2</v></c></row>"
        "<row r=\"5\"><c r=\"A5\"><f>1+1</f><v>2</v></c><c r=\"B5\" t=\"e\"><v>#DIV/0!</v></c>"
        "<c r=\"C5\" t=\"b\"><v>0</v></c><c r=\"D5\" t=\"str\"><f>A1</f><v>kod</v></c></row>"
        "<row r=\"6\"><c r=\"A6\" t=\"s\"><v>9</v></c><c r=\"B6\"><v>1</v></c></row>"
        "<row r=\"7\"><c r=\"XFE7\"><v>1</v></c><c r=\"A7\"><v>2</v></c></row>"
        "<row r=\"8\"><c r=\"a8\"><v>1E+20</v></c><c r=\"B8\"><v>-12345678901234567</v></c></row>";
    writeHandmadeXlsx(path, {{QStringLiteral("Data"), sheet}, {QStringLiteral("Boş"), QByteArray()}}, shared);
    QCOMPARE(
        readFile(path, QString()),
        (QStringList{"1 kod||ön ek", "2 x|12|3.3", "5 2|#DIV/0!|0|kod", "6 !shared string '9' missing@0 |1",
                     "7 !cell beyond column XFD@-1 2", "8 1E+20|-12345678901234567"}));
    // An empty sheet yields no records and no error line.
    QCOMPARE(readFile(path, QStringLiteral("boş")), QStringList{});

    // No shared strings at all.
    writeHandmadeXlsx(path, {{QStringLiteral("S"), "<row r=\"3\"><c r=\"B3\"><v>5</v></c></row>"}});
    QCOMPARE(readFile(path, QString()), QStringList{"3 |5"});
}

void TstTableReader::xlsxFaults()
{
    QString error;
    // A ZIP that is not a workbook.
    const QString notBook = m_dir.filePath(QStringLiteral("notbook.xlsx"));
    // An archive without a workbook part is refused when it is opened.
    writeZip(notBook, {{QStringLiteral("readme.txt"), "hello"}});
    QVERIFY(!openTableFile(notBook, QString(), &error));
    QVERIFY2(error.contains(QLatin1String("not an .xlsx workbook")), qPrintable(error));

    // A damaged archive: the first 200 bytes of a real one.
    const QString good = m_dir.filePath(QStringLiteral("good.xlsx"));
    writeHandmadeXlsx(good, {{QStringLiteral("S"), "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}});
    QFile in(good);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString cut = m_dir.filePath(QStringLiteral("cut.xlsx"));
    QFile out(cut);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The first 200 bytes of a valid archive must fail to open, with a message that starts with
    // the path.
    out.write(bytes.left(200));
    out.close();
    QVERIFY(!openTableFile(cut, QString(), &error));
    QVERIFY2(error.startsWith(QStringLiteral("cannot read %1 as .xlsx").arg(cut)), qPrintable(error));

    // The sheet's XML breaks off after a row: that row, then an error.
    const QString broken = m_dir.filePath(QStringLiteral("broken.xlsx"));
    writeHandmadeXlsx(broken,
                      {{QStringLiteral("S"), "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                             "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row><row r=\"3\"><c>"}});
    const QStringList rows = readFile(broken, QString());
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], QStringLiteral("1 1"));
    QCOMPARE(rows[1], QStringLiteral("2 2"));
    QVERIFY2(rows[2].startsWith(QLatin1String("error: damaged xl/worksheets/sheet1.xml")) &&
                 rows[2].endsWith(QLatin1String("@3")),
             qPrintable(rows[2]));

    // A workbook whose sheet part is missing.
    const QString noPart = m_dir.filePath(QStringLiteral("nopart.xlsx"));
    // The target starts with a slash, so it is a path from the archive root, and no such part
    // exists there.
    writeZip(
        noPart,
        {{QStringLiteral("xl/workbook.xml"),
          "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
          "<sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {QStringLiteral("xl/_rels/workbook.xml.rels"),
          "<Relationships><Relationship Id=\"rId1\" Target=\"/xl/worksheets/gone.xml\"/></Relationships>"}});
    QVERIFY(!openTableFile(noPart, QString(), &error));
    QVERIFY2(error.contains(QLatin1String("missing from the archive")), qPrintable(error));
}

// A sheet far larger than any buffer on the way (zip entry, device, XML
// reader), read to its last row.
void TstTableReader::xlsxLargeSheet()
{
    // Each row has an inline string in A and a number in C, so every record has three cells with
    // an empty middle one.
    const int rows = 5000;
    QByteArray sheet;
    for (int r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>Satır " + n +
                 "</t></is></c><c r=\"C" + n + "\"><v>" + n + ".5</v></c></row>";
    }
    const QString path = m_dir.filePath(QStringLiteral("large.xlsx"));
    writeHandmadeXlsx(path, {{QStringLiteral("S"), sheet}});
    QString error;
    auto reader = openTableFile(path, QString(), &error);
    QVERIFY2(reader, qPrintable(error));
    RawRow row;
    int read = 0;
    while (reader->next(row)) {
        ++read;
        // Rows are numbered 1 to 5000 without gaps, so each record's line must equal the count
        // read so far.
        if (row.line != read || row.cells != QStringList{QStringLiteral("Satır %1").arg(read), QString(),
                                                         QStringLiteral("%1.5").arg(read)})
            QFAIL(qPrintable(QStringLiteral("row %1: %2").arg(row.line).arg(row.cells.join(u'|'))));
    }
    QCOMPARE(reader->error(), QString());
    QCOMPARE(read, rows);
}

// The decimal column is the decimal separator; judging by the rows, the other of point and comma
// is accepted only as a thousands grouping.
void TstTableReader::decimals_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QChar>("decimal");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    auto row = [](const char *name, const char16_t *cell, char16_t decimal, bool valid, double value) {
        QTest::newRow(name) << QString::fromUtf16(cell) << QChar(decimal) << valid << value;
    };
    row("comma", u"12,5", u',', true, 12.5);
    row("whole", u"1234", u',', true, 1234);
    row("zero", u"0,00", u',', true, 0);
    // Grouping needs three digits per group: 1.234,50 is valid, while 12.5 with a comma separator
    // is not.
    row("grouped", u"1.234,50", u',', true, 1234.5);
    row("grouped millions", u"1.234.567,89", u',', true, 1234567.89);
    row("point", u"0.1", u'.', true, 0.1);
    row("point grouped", u"1,234.5", u'.', true, 1234.5);
    row("spaces around", u" 7,25 ", u',', true, 7.25);
    // Spaces are trimmed around the number and accepted between digit groups.
    row("space inside", u"1 234,5", u',', true, 1234.5);
    row("negative", u"-3,5", u',', true, -3.5);
    row("many digits", u"123456789012345678901234567890,5", u',', true, 123456789012345678901234567890.5);
    row("separator last", u"12,", u',', false, 0);
    row("separator first", u",5", u',', false, 0);
    row("two separators", u"1,2,3", u',', false, 0);
    row("other separator, not grouped", u"12.5", u',', false, 0);
    row("letters", u"12a", u',', false, 0);
    // Only ASCII digits count; Arabic-Indic digits are refused.
    row("arabic-indic digits", u"\u0661\u0662", u',', false, 0);
    row("empty", u"", u',', false, 0);
}

// parseDecimal returns no value for invalid input; the value is compared only when one is
// expected.
void TstTableReader::decimals()
{
    QFETCH(QString, cell);
    QFETCH(QChar, decimal);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const std::optional<double> d = parseDecimal(cell, decimal);
    QCOMPARE(d.has_value(), valid);
    if (valid)
        QCOMPARE(*d, value);
}

// Only the exact single digits 1 and 0 are flags; 2 and 10 are not, while words and letters are
// also accepted, regardless of case.
void TstTableReader::flags_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("expected"); // 1 yes, 0 no, -1 not a flag
    QTest::newRow("1") << QStringLiteral("1") << 1;
    QTest::newRow("0") << QStringLiteral("0") << 0;
    QTest::newRow("E") << QStringLiteral("E") << 1;
    QTest::newRow("evet, lower case") << QStringLiteral("evet") << 1;
    // The expected 0 shows the match handles the dotless ı.
    QTest::newRow("hayir, Turkish letters") << QStringLiteral("Hayır") << 0;
    QTest::newRow("2") << QStringLiteral("2") << -1;
    QTest::newRow("10") << QStringLiteral("10") << -1;
}

void TstTableReader::flags()
{
    QFETCH(QString, cell);
    QFETCH(int, expected);
    const std::optional<bool> f = parseFlag(cell);
    // An empty optional maps to -1 so that one int column covers all three outcomes.
    QCOMPARE(f.has_value() ? int(*f) : -1, expected);
}

// Runs the tests under a QCoreApplication; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TstTableReader)
#include "tst_tablereader.moc"
