// CSV as a stream of records: the device is read in chunks of 64 KiB and
// scanned byte by byte with a table of the bytes that end a span (the
// separator, a quote, CR, LF); the bytes of a record are gathered once and
// each cell becomes a QString in one conversion. Memory stays within a chunk
// plus the longest record taken (kMaxRecordBytes).

#include "tablereader.h"

#include <QFileDevice>
#include <QIODevice>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace kolvar::server::exchange {

namespace {

constexpr qsizetype kChunk = 64 * 1024;

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF);
// QString::fromUtf8 would put U+FFFD in silently.
bool validUtf8(const unsigned char *s, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        while (i + 8 <= n) {
            quint64 w;
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        auto cont = [&](qsizetype k) { return (s[i + k] & 0xC0) == 0x80; };
        if (c < 0xC2)
            return false;
        if (c < 0xE0) {
            if (i + 1 >= n || !cont(1))
                return false;
            i += 2;
        } else if (c < 0xF0) {
            if (i + 2 >= n || !cont(1) || !cont(2))
                return false;
            const unsigned c1 = s[i + 1];
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0))
                return false;
            i += 3;
        } else if (c < 0xF5) {
            if (i + 3 >= n || !cont(1) || !cont(2) || !cont(3))
                return false;
            const unsigned c1 = s[i + 1];
            if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90))
                return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

class CsvReader final : public TableReader
{
public:
    explicit CsvReader(QIODevice *device);

    bool next(RawRow &row) override;
    QString error() const override { return m_error; }
    qint64 errorLine() const override { return m_errorLine; }
    QChar separator() const override { return QChar(char16_t(m_sep)); }

private:
    enum class State { RecordStart, FieldStart, Unquoted, Quoted, QuoteInQuoted };

    // Appends up to a chunk to the buffer; false at the end of the device.
    bool readMore();
    // The next chunk once the buffer is used up; false at the end.
    bool refill();
    void detectSeparator();

    QIODevice *m_device;
    std::string m_buf;
    qsizetype m_pos = 0;
    qint64 m_base = 0; // offset in the device of m_buf[0]
    bool m_eof = false;
    bool m_done = false;

    char m_sep = ';';
    std::array<bool, 256> m_stopUnquoted{};
    std::array<bool, 256> m_stopQuoted{};

    qint64 m_line = 1;     // the physical line at m_pos
    bool m_skipLf = false; // a CR ended the last line: an LF right after it belongs to it
    bool m_crBefore = false;

    std::string m_rec;             // the record's cell bytes, one after the other
    std::vector<qsizetype> m_ends; // where each cell ends in m_rec

    QString m_error;
    qint64 m_errorLine = 0;
};

CsvReader::CsvReader(QIODevice *device) : m_device(device)
{
    detectSeparator();
    for (unsigned char c : {'\r', '\n'}) {
        m_stopUnquoted[c] = true;
        m_stopQuoted[c] = true;
    }
    m_stopUnquoted[static_cast<unsigned char>(m_sep)] = true;
    m_stopQuoted['"'] = true;
}

bool CsvReader::readMore()
{
    if (m_eof || !m_device)
        return false;
    const qsizetype old = qsizetype(m_buf.size());
    m_buf.resize(size_t(old + kChunk));
    const qint64 n = m_device->read(m_buf.data() + old, kChunk);
    m_buf.resize(size_t(old + qMax<qint64>(n, 0)));
    if (n <= 0) {
        m_eof = true;
        auto *file = qobject_cast<QFileDevice *>(m_device);
        if (n < 0 && file && file->error() != QFileDevice::NoError) {
            m_error = QStringLiteral("read error: %1").arg(file->errorString());
            m_errorLine = m_line;
        }
        return false;
    }
    return true;
}

bool CsvReader::refill()
{
    m_base += qint64(m_buf.size());
    m_buf.clear();
    m_pos = 0;
    return readMore();
}

// The header line (the first line that is not blank) is read into the buffer
// (up to kMaxRecordBytes of it) and the separators outside quotes counted. A
// quote opens a quoted field only where a field starts, as when reading.
void CsvReader::detectSeparator()
{
    while (m_buf.size() < 3 && readMore()) {
    }
    if (m_buf.compare(0, 3, "\xEF\xBB\xBF") == 0)
        m_pos = 3;
    if (m_buf.compare(0, 2, "\xFF\xFE") == 0 || m_buf.compare(0, 2, "\xFE\xFF") == 0) {
        // Excel's "Unicode text": read as UTF-8 it would be rows of faults.
        m_error = QStringLiteral("UTF-16 text: save the file as CSV UTF-8");
        m_errorLine = 1;
        m_done = true;
        return;
    }
    qsizetype semicolons = 0, tabs = 0, commas = 0;
    enum { Outside, Inside, QuoteInside } quote = Outside;
    bool started = false, fieldStart = true;
    for (qsizetype i = m_pos;; ++i) {
        if (i == qsizetype(m_buf.size()) && (i - m_pos >= kMaxRecordBytes || !readMore()))
            break;
        const char c = m_buf[size_t(i)];
        if (quote == Inside) {
            if (c == '"')
                quote = QuoteInside;
            continue;
        }
        if (quote == QuoteInside) {
            if (c == '"') { // a doubled quote
                quote = Inside;
                continue;
            }
            quote = Outside;
        }
        if (c == '"' && fieldStart) {
            quote = Inside;
            started = true;
            fieldStart = false;
            continue;
        }
        if (c == '\n' || c == '\r') {
            if (started)
                break;
            continue; // a blank line before the header
        }
        started = true;
        fieldStart = c == ';' || c == '\t' || c == ',';
        semicolons += c == ';';
        tabs += c == '\t';
        commas += c == ',';
    }
    m_sep = ';';
    qsizetype best = semicolons;
    if (tabs > best) {
        m_sep = '\t';
        best = tabs;
    }
    if (commas > best)
        m_sep = ',';
}

bool CsvReader::next(RawRow &row)
{
    row.cells.clear();
    row.fault.clear();
    row.faultColumn = -1;
    if (m_done)
        return false;

    m_rec.clear();
    m_ends.clear();
    State state = State::RecordStart;
    qint64 startLine = m_line, startOffset = 0, quoteLine = 0;
    bool tooLong = false;

    auto endField = [&] {
        if (!tooLong)
            m_ends.push_back(qsizetype(m_rec.size()));
    };
    auto checkLength = [&] {
        if (!tooLong && m_base + m_pos - startOffset > kMaxRecordBytes) {
            tooLong = true;
            m_rec.clear();
            m_ends.clear();
        }
    };

    // Takes the bytes from m_pos up to the next one in `stop` (or the end of
    // the buffer) into the cell; the length taken.
    auto span = [&](const std::array<bool, 256> &stop) {
        const char *const b = m_buf.data();
        const qsizetype n = qsizetype(m_buf.size()), p = m_pos;
        qsizetype q = p;
        while (q < n && !stop[static_cast<unsigned char>(b[q])])
            ++q;
        if (!tooLong)
            m_rec.append(b + p, size_t(q - p));
        m_pos = q;
        checkLength();
        return q - p;
    };

    for (;;) {
        if (m_pos == qsizetype(m_buf.size()) && !refill()) {
            m_done = true;
            if (!m_error.isEmpty() || state == State::RecordStart)
                return false;
            if (state == State::Quoted) {
                m_error = QStringLiteral("unclosed quote");
                m_errorLine = quoteLine;
                return false;
            }
            endField();
            break;
        }
        const char *const b = m_buf.data();
        const qsizetype n = qsizetype(m_buf.size());
        const qsizetype p = m_pos;
        if (m_skipLf) {
            m_skipLf = false;
            if (b[p] == '\n') {
                m_pos = p + 1;
                continue;
            }
        }
        switch (state) {
        case State::RecordStart:
            if (b[p] == '\n' || b[p] == '\r') { // a blank line
                m_skipLf = b[p] == '\r';
                ++m_line;
                m_pos = p + 1;
                continue;
            }
            startLine = m_line;
            startOffset = m_base + p;
            state = State::FieldStart;
            [[fallthrough]];
        case State::FieldStart:
            if (b[p] == '"') {
                quoteLine = m_line;
                m_crBefore = false;
                m_pos = p + 1;
                state = State::Quoted;
                continue;
            }
            state = State::Unquoted;
            [[fallthrough]];
        case State::Unquoted: {
            span(m_stopUnquoted);
            if (m_pos == n)
                continue;
            const char c = b[m_pos++];
            endField();
            if (c == m_sep) {
                state = State::FieldStart;
                continue;
            }
            m_skipLf = c == '\r';
            ++m_line;
            goto record;
        }
        case State::Quoted: {
            if (span(m_stopQuoted) > 0)
                m_crBefore = false;
            if (m_pos == n)
                continue;
            const char c = b[m_pos++];
            if (c == '"') {
                m_crBefore = false;
                state = State::QuoteInQuoted;
                continue;
            }
            // A line break inside the field: kept, and counted (CRLF once).
            if (c == '\r' || !m_crBefore)
                ++m_line;
            m_crBefore = c == '\r';
            if (!tooLong)
                m_rec.push_back(c);
            continue;
        }
        case State::QuoteInQuoted: {
            const char c = b[p];
            if (c == '"') { // a doubled quote
                if (!tooLong)
                    m_rec.push_back('"');
                m_pos = p + 1;
                state = State::Quoted;
                continue;
            }
            if (c == m_sep) {
                m_pos = p + 1;
                endField();
                state = State::FieldStart;
                continue;
            }
            if (c == '\r' || c == '\n') {
                m_pos = p + 1;
                endField();
                m_skipLf = c == '\r';
                ++m_line;
                goto record;
            }
            // Text after the closing quote ("ab"c) is taken as it is: abc.
            state = State::Unquoted;
            continue;
        }
        }
    }

record:
    row.line = startLine;
    if (tooLong) {
        row.fault = QStringLiteral("line longer than 1 MiB");
        return true;
    }
    row.cells.reserve(qsizetype(m_ends.size()));
    qsizetype start = 0;
    for (size_t i = 0; i < m_ends.size(); ++i) {
        const qsizetype end = m_ends[i];
        const char *data = m_rec.data() + start;
        const qsizetype len = end - start;
        start = end;
        if (len == 0) {
            row.cells.append(QString());
            continue;
        }
        if (row.fault.isEmpty() && !validUtf8(reinterpret_cast<const unsigned char *>(data), len)) {
            row.fault = QStringLiteral("invalid UTF-8");
            row.faultColumn = int(i);
        }
        row.cells.append(QString::fromUtf8(data, len));
    }
    return true;
}

} // namespace

std::unique_ptr<TableReader> openCsv(QIODevice *device)
{
    return std::make_unique<CsvReader>(device);
}

} // namespace kolvar::server::exchange
