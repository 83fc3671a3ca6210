// .xlsx as a stream of rows: libzip opens the archive, QXmlStreamReader reads
// each part straight from the inflating zip entry (a sequential QIODevice),
// so the sheet's XML is never held whole. The workbook and its relations
// name the sheet's part; the shared strings are read into memory first (the
// cells refer to them by index).
//
// What a cell gives:
//   s (shared string), inlineStr, str (a formula's text): the text, rich-text
//     runs joined (phonetic runs left out);
//   b: "1" or "0";  e: the error as stored ("#DIV/0!");
//   n (or no type): the number as stored ("12.5", "-3", "1.5E-7"), "12.0"
//     written "12"; a value stored with more than 15 significant digits
//     ("3.3000000000000003", binary noise of a formula) is written with 15,
//     as Excel shows it ("3.3").
// Dates are numbers in a sheet (days since 1899-12-30, the style decides how
// they look): they come back as those serial numbers.
// A gap between cells (A1, C1) gives empty cells; empty cells after the
// last one with a value are left out; rows without any value are skipped,
// like blank lines of a CSV. `line` is the row number.

#include "tablereader.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>

#include <zip.h>

namespace kolvar::server::exchange {

namespace {

constexpr int kMaxColumns = 16384; // XFD, Excel's last column

QString zipErrorText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

// One entry of the archive, inflated as it is read.
class ZipEntryDevice final : public QIODevice
{
public:
    explicit ZipEntryDevice(zip_file_t *file) : m_file(file) { open(QIODevice::ReadOnly); }
    ~ZipEntryDevice() override
    {
        close();
        zip_fclose(m_file);
    }

    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_end && QIODevice::atEnd(); }
    // Empty unless the archive failed (a CRC error, a damaged stream).
    QString failure() const { return m_failure; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_end)
            return -1;
        if (maxSize <= 0) // QIODevice asks for nothing at times; zip_fread's 0 would read as the end
            return 0;
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (n < 0) {
            m_failure = QString::fromLocal8Bit(zip_error_strerror(zip_file_get_error(m_file)));
            m_end = true;
            return -1;
        }
        if (n == 0) {
            m_end = true;
            return -1;
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *m_file;
    bool m_end = false;
    QString m_failure;
};

// A part of the package being read as XML.
struct Part {
    std::unique_ptr<ZipEntryDevice> device;
    QXmlStreamReader xml;

    // Why reading stopped, when it did not end well.
    QString failure(const QString &name) const
    {
        if (device && !device->failure().isEmpty())
            return QStringLiteral("damaged archive: %1: %2").arg(name, device->failure());
        if (xml.hasError())
            return QStringLiteral("damaged %1: %2 (XML line %3)")
                .arg(name, xml.errorString())
                .arg(xml.lineNumber());
        return {};
    }
};

bool openPart(zip_t *zip, const QString &name, Part &part)
{
    zip_file_t *file = zip_fopen(zip, name.toUtf8().constData(), 0);
    if (!file)
        return false;
    part.device = std::make_unique<ZipEntryDevice>(file);
    part.xml.setDevice(part.device.get());
    return true;
}

// The text of a rich-text container (<si>, <is>) up to its end: every <t>
// outside phonetic runs (<rPh>), joined.
QString readRichText(QXmlStreamReader &xml)
{
    QString text;
    int depth = 1, phonetic = 0;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == QLatin1String("t") && phonetic == 0) {
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
                break;
            }
            ++depth;
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            break;
        default: break;
        }
    }
    return text;
}

QString attribute(const QXmlStreamReader &xml, QLatin1String name)
{
    return xml.attributes().value(name).toString();
}

// "C7" → 2; -1 when the reference has no column letters.
int columnOf(QStringView ref)
{
    qint64 column = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t c = ref[i].unicode();
        int letter;
        if (c >= u'A' && c <= u'Z')
            letter = c - u'A' + 1;
        else if (c >= u'a' && c <= u'z')
            letter = c - u'a' + 1;
        else
            break;
        column = column * 26 + letter;
        if (column > kMaxColumns)
            return kMaxColumns; // out of range: the caller refuses it
    }
    return i == 0 ? -1 : int(column - 1);
}

QString numberText(const QString &stored)
{
    QString text = stored.trimmed();
    int digits = 0;
    bool fraction = false;
    for (QChar c : text) {
        if (c.isDigit())
            digits += (digits > 0 || c != u'0');
        else if (c == u'.' || c == u'e' || c == u'E')
            fraction = true;
        if (c == u'e' || c == u'E')
            break;
    }
    if (fraction && digits > 15) {
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (ok)
            text = QString::number(value, 'g', 15);
    }
    // "12.0" → "12"
    const qsizetype dot = text.indexOf(u'.');
    if (dot > 0 && !text.contains(u'e', Qt::CaseInsensitive)) {
        qsizetype end = text.size();
        while (end > dot + 1 && text[end - 1] == u'0')
            --end;
        if (end == dot + 1)
            text.truncate(dot);
    }
    return text;
}

class XlsxReader final : public TableReader
{
public:
    ~XlsxReader() override
    {
        // The entry is closed before the archive.
        m_sheet.xml.setDevice(nullptr);
        m_sheet.device.reset();
        if (m_zip)
            zip_discard(m_zip);
    }

    bool open(const QString &path, const QString &sheet, QString *error);

    bool next(RawRow &row) override;
    QString error() const override { return m_error; }
    qint64 errorLine() const override { return m_errorLine; }
    QChar separator() const override { return QChar(); }

private:
    bool readSharedStrings(const QString &name, QString *error);
    void fail(const QString &text);

    zip_t *m_zip = nullptr;
    QString m_sheetPart;
    QStringList m_shared;
    Part m_sheet;
    qint64 m_row = 0;
    bool m_done = false;
    QString m_error;
    qint64 m_errorLine = 0;
};

bool XlsxReader::open(const QString &path, const QString &sheet, QString *error)
{
    auto failed = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    int code = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!m_zip)
        return failed(QStringLiteral("cannot read %1 as .xlsx: %2").arg(path, zipErrorText(code)));

    // xl/workbook.xml: the sheets in their order, each with its relation id.
    const QString workbookName = QStringLiteral("xl/workbook.xml");
    QList<std::pair<QString, QString>> sheets; // name, relation id
    {
        Part workbook;
        if (!openPart(m_zip, workbookName, workbook))
            return failed(QStringLiteral("%1 is not an .xlsx workbook (no %2)").arg(path, workbookName));
        while (!workbook.xml.atEnd()) {
            if (workbook.xml.readNext() != QXmlStreamReader::StartElement ||
                workbook.xml.name() != QLatin1String("sheet"))
                continue;
            QString id;
            for (const QXmlStreamAttribute &a : workbook.xml.attributes())
                if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                    id = a.value().toString();
            sheets.append({attribute(workbook.xml, QLatin1String("name")), id});
        }
        if (const QString f = workbook.failure(workbookName); !f.isEmpty())
            return failed(f);
    }

    // xl/_rels/workbook.xml.rels: the parts the ids stand for.
    QHash<QString, QString> targets;
    QString sharedStrings;
    {
        const QString relsName = QStringLiteral("xl/_rels/workbook.xml.rels");
        Part rels;
        if (!openPart(m_zip, relsName, rels))
            return failed(QStringLiteral("%1 is not an .xlsx workbook (no %2)").arg(path, relsName));
        while (!rels.xml.atEnd()) {
            if (rels.xml.readNext() != QXmlStreamReader::StartElement ||
                rels.xml.name() != QLatin1String("Relationship"))
                continue;
            QString target = attribute(rels.xml, QLatin1String("Target"));
            target =
                target.startsWith(u'/') ? target.mid(1) : QDir::cleanPath(QStringLiteral("xl/") + target);
            targets.insert(attribute(rels.xml, QLatin1String("Id")), target);
            if (attribute(rels.xml, QLatin1String("Type")).endsWith(QLatin1String("/sharedStrings")))
                sharedStrings = target;
        }
        if (const QString f = rels.failure(relsName); !f.isEmpty())
            return failed(f);
    }

    qsizetype chosen = sheets.isEmpty() ? -1 : 0;
    if (!sheet.isEmpty()) {
        chosen = -1;
        for (qsizetype i = 0; i < sheets.size() && chosen < 0; ++i)
            if (sheets[i].first.compare(sheet, Qt::CaseInsensitive) == 0)
                chosen = i;
    }
    if (chosen < 0) {
        QStringList names;
        for (const auto &s : sheets)
            names.append(s.first);
        if (sheet.isEmpty())
            return failed(QStringLiteral("%1 has no sheets").arg(path));
        return failed(QStringLiteral("%1 has no sheet named '%2' (sheets: %3)")
                          .arg(path, sheet, names.join(QStringLiteral(", "))));
    }
    m_sheetPart = targets.value(sheets[chosen].second);
    if (m_sheetPart.isEmpty())
        return failed(QStringLiteral("%1: the sheet '%2' has no part in the workbook's relations")
                          .arg(path, sheets[chosen].first));

    if (sharedStrings.isEmpty() && zip_name_locate(m_zip, "xl/sharedStrings.xml", 0) >= 0)
        sharedStrings = QStringLiteral("xl/sharedStrings.xml");
    if (!sharedStrings.isEmpty() && !readSharedStrings(sharedStrings, error))
        return false;

    if (!openPart(m_zip, m_sheetPart, m_sheet))
        return failed(QStringLiteral("%1: the sheet '%2' (%3) is missing from the archive")
                          .arg(path, sheets[chosen].first, m_sheetPart));
    return true;
}

bool XlsxReader::readSharedStrings(const QString &name, QString *error)
{
    Part part;
    if (!openPart(m_zip, name, part))
        return true; // named but not there: no strings
    while (!part.xml.atEnd()) {
        if (part.xml.readNext() == QXmlStreamReader::StartElement && part.xml.name() == QLatin1String("si"))
            m_shared.append(readRichText(part.xml));
    }
    if (const QString f = part.failure(name); !f.isEmpty()) {
        if (error)
            *error = f;
        return false;
    }
    return true;
}

void XlsxReader::fail(const QString &text)
{
    m_done = true;
    m_error = text;
    m_errorLine = m_row;
}

bool XlsxReader::next(RawRow &row)
{
    row.cells.clear();
    row.fault.clear();
    row.faultColumn = -1;
    if (m_done)
        return false;

    QXmlStreamReader &xml = m_sheet.xml;
    bool inRow = false;
    qint64 rowBytes = 0;
    bool tooLong = false;
    int column = -1; // of the cell being read
    QString type;    // its t attribute
    QString value;   // <v> or the inline string
    bool inCell = false;

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == QLatin1String("row")) {
                inRow = true;
                bool ok = false;
                const qint64 r = xml.attributes().value(QLatin1String("r")).toLongLong(&ok);
                m_row = ok ? r : m_row + 1;
                row.line = m_row;
                row.cells.clear();
                row.fault.clear();
                row.faultColumn = -1;
                rowBytes = 0;
                tooLong = false;
                column = -1;
            } else if (inRow && name == QLatin1String("c")) {
                const int c = columnOf(xml.attributes().value(QLatin1String("r")));
                column = c >= 0 ? c : column + 1;
                type = attribute(xml, QLatin1String("t"));
                value.clear();
                inCell = true;
            } else if (inCell && name == QLatin1String("v")) {
                value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (inCell && name == QLatin1String("is")) {
                value = readRichText(xml);
            } else if (inCell) {
                xml.skipCurrentElement(); // <f> and the like
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = xml.name();
            if (inCell && name == QLatin1String("c")) {
                inCell = false;
                if (tooLong)
                    continue;
                if (column >= kMaxColumns) {
                    if (row.fault.isEmpty())
                        row.fault = QStringLiteral("cell beyond column XFD");
                    continue;
                }
                QString text;
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const qsizetype i = value.toLongLong(&ok);
                    if (ok && i >= 0 && i < m_shared.size()) {
                        text = m_shared[i];
                    } else if (row.fault.isEmpty()) {
                        row.fault = QStringLiteral("shared string '%1' missing").arg(value);
                        row.faultColumn = column;
                    }
                } else if (type.isEmpty() || type == QLatin1String("n")) {
                    text = value.isEmpty() ? QString() : numberText(value);
                } else { // inlineStr, str, b, e, d
                    text = value;
                }
                if (text.isEmpty())
                    continue;
                rowBytes += text.size() * 2;
                if (rowBytes > kMaxRecordBytes) {
                    tooLong = true;
                    row.fault = QStringLiteral("line longer than 1 MiB");
                    row.faultColumn = -1;
                    row.cells.clear();
                    continue;
                }
                while (row.cells.size() < column)
                    row.cells.append(QString());
                if (column < row.cells.size())
                    row.cells[column] = text; // a column named twice: the last wins
                else
                    row.cells.append(text);
            } else if (inRow && name == QLatin1String("row")) {
                inRow = false;
                if (!row.cells.isEmpty() || !row.fault.isEmpty())
                    return true;
            } else if (name == QLatin1String("sheetData")) {
                m_done = true;
                return false;
            }
        }
    }
    if (const QString f = m_sheet.failure(m_sheetPart); !f.isEmpty())
        fail(f);
    m_done = true;
    return false;
}

} // namespace

std::unique_ptr<TableReader> openXlsx(const QString &path, const QString &sheet, QString *error)
{
    auto reader = std::make_unique<XlsxReader>();
    if (!reader->open(path, sheet, error))
        return nullptr;
    return reader;
}

} // namespace kolvar::server::exchange
