/*
 * Reads numbers, flags and dates the way back-office files write them, turning each into a double,
 * a bool or ISO date text. decimalEvidence judges from one cell which decimal separator the file
 * may use. parseDecimal then reads a cell with the chosen separator: first a copy-free fast path,
 * then a general path that also takes signs, blanks and thousands grouping. parseFlag and
 * parseDate stand alone.
 */
#include "numbers.h"

#include <storage/aramametni.h>

#include <QDate>
#include <QRegularExpression>

#include <charconv>

namespace kolvar::server::exchange {

namespace {

// Digits grouped by three with `sep` ("1.234.567"), optionally signed.
bool groupedThousands(const QString &s, QChar sep)
{
    // Works from the first separator. "1.234.567" passes: one to three digits, then only the
    // separator followed by exactly three digits. "1.2345" and "1.23" fail.
    const qsizetype first = s.indexOf(sep);
    if (first < 0)
        return false;
    qsizetype start = (s.startsWith(u'-') || s.startsWith(u'+')) ? 1 : 0;
    const qsizetype lead = first - start;
    if (lead < 1 || lead > 3)
        return false;
    for (qsizetype i = start; i < first; ++i)
        if (!s[i].isDigit())
            return false;
    qsizetype i = first;
    while (i < s.size()) {
        if (s[i] != sep || i + 4 > s.size())
            return false;
        for (qsizetype j = i + 1; j < i + 4; ++j)
            if (!s[j].isDigit())
                return false;
        i += 4;
    }
    return true;
}

// An empty view or a lone sign is not a number; a sign is allowed only in front.
bool plainDigits(QStringView s)
{
    if (s.startsWith(u'-') || s.startsWith(u'+'))
        s = s.mid(1);
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!c.isDigit())
            return false;
    return true;
}

// The common cell, ASCII digits with at most one decimal separator, read
// without the copies of the general path. False when it is not such a cell.
// Both paths round correctly, so they give the same value.
bool plainDecimal(QStringView s, QChar decimal, double *value)
{
    // Only cells shorter than the 40-byte buffer are tried here; signs, blanks and grouping fall
    // through to the general path. A separator in first or last place is refused, so ",5" and
    // "12," go there too and are rejected. The separator is rewritten as '.' in the copy because
    // from_chars reads only that.
    char buf[40];
    if (s.isEmpty() || s.size() >= qsizetype(sizeof buf))
        return false;
    qsizetype sepAt = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c >= u'0' && c <= u'9') {
            buf[i] = char(c);
        } else if (c == decimal.unicode() && sepAt < 0 && i > 0) {
            sepAt = i;
            buf[i] = '.';
        } else {
            return false;
        }
    }
    if (sepAt == s.size() - 1)
        return false;
    const auto r = std::from_chars(buf, buf + s.size(), *value);
    return r.ec == std::errc() && r.ptr == buf + s.size();
}

} // namespace

DecimalEvidence decimalEvidence(const QString &text)
{
    const QString s = text.trimmed();
    // With both separators present, the later one is the decimal: "1.234,50" gives Comma. With one
    // kind, a valid thousands pattern is ambiguous only when it occurs once: "1.250" gives Either,
    // "1.234.567" gives Comma. Anything else, such as "12.5", takes that separator as the decimal.
    const qsizetype comma = s.lastIndexOf(u','), point = s.lastIndexOf(u'.');
    if (comma < 0 && point < 0)
        return DecimalEvidence::None;
    if (comma >= 0 && point >= 0)
        return comma > point ? DecimalEvidence::Comma : DecimalEvidence::Point;
    const QChar sep = comma >= 0 ? u',' : u'.';
    if (groupedThousands(s, sep))
        return s.count(sep) == 1 ? DecimalEvidence::Either
                                 : (sep == u',' ? DecimalEvidence::Point : DecimalEvidence::Comma);
    return sep == u',' ? DecimalEvidence::Comma : DecimalEvidence::Point;
}

std::optional<double> parseDecimal(const QString &text, QChar decimal)
{
    // Fast path on the untrimmed text; a miss falls through to the general path.
    if (double v = 0; plainDecimal(text, decimal, &v))
        return v;
    QString s = text.trimmed();
    // Every space is removed, so "1 234,50" reads as 1234.5.
    s.remove(u' ');
    const QChar group = decimal == u',' ? u'.' : u',';
    const qsizetype d = s.indexOf(decimal);
    if (d >= 0 && s.indexOf(decimal, d + 1) >= 0)
        return std::nullopt;
    QString whole = d >= 0 ? s.left(d) : s;
    const QString frac = d >= 0 ? s.mid(d + 1) : QString();
    if (whole.contains(group)) {
        if (!groupedThousands(whole, group))
            return std::nullopt;
        whole.remove(group);
    }
    // plainDigits accepts a leading sign, so a sign after the separator is refused explicitly. An
    // empty whole or fraction, as in ",5" or "12.", fails plainDigits.
    if (!plainDigits(whole) || (d >= 0 && !plainDigits(frac)) || frac.startsWith(u'-') ||
        frac.startsWith(u'+'))
        return std::nullopt;
    bool ok = false;
    const double v = (whole + u'.' + (frac.isEmpty() ? QStringLiteral("0") : frac)).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<bool> parseFlag(const QString &text)
{
    // Fast path for a bare 0 or 1. Any other cell is trimmed and passed through AramaKatla before
    // it is matched against the lists.
    if (text.size() == 1 && (text[0] == u'0' || text[0] == u'1'))
        return text[0] == u'1';
    const QString s = AramaKatla(text.trimmed());
    static const QStringList yes{QStringLiteral("1"), QStringLiteral("E"),   QStringLiteral("EVET"),
                                 QStringLiteral("Y"), QStringLiteral("YES"), QStringLiteral("TRUE"),
                                 QStringLiteral("X"), QStringLiteral("K")};
    // The empty string here makes a cell that folds to empty read as false rather than unreadable.
    static const QStringList no{QStringLiteral("0"),
                                QStringLiteral("H"),
                                QStringLiteral("HAYIR"),
                                QStringLiteral("N"),
                                QStringLiteral("NO"),
                                QStringLiteral("FALSE"),
                                QString()};
    if (yes.contains(s))
        return true;
    if (no.contains(s))
        return false;
    return std::nullopt;
}

QString parseDate(const QString &text)
{
    const QString s = text.trimmed();
    // Formats are tried in turn. The yyyy-MM-dd retry on the first ten characters accepts a date
    // followed by a time. The day-first dotted and slashed forms come after.
    QDate d = QDate::fromString(s, Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(s, QStringLiteral("d.M.yyyy"));
    if (!d.isValid())
        d = QDate::fromString(s, QStringLiteral("d/M/yyyy"));
    if (!d.isValid()) {
        // A spreadsheet's day number (days since 30 December 1899).
        bool ok = false;
        const double n = s.toDouble(&ok);
        // The fraction of a day number is dropped: 1 gives 1899-12-31. Numbers outside this range
        // are not dates.
        if (ok && n >= 1 && n < 2958466)
            d = QDate(1899, 12, 30).addDays(qint64(n));
    }
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

} // namespace kolvar::server::exchange
