/*
 * Builds the text of outgoing mail and turns it into a message ready for an SMTP relay. The
 * subject, the body and the reply texts for requests are plain QStrings. mimeMessage then folds
 * the subject into encoded words, puts both addresses through cleanAddress and base64-encodes the
 * body with CRLF line ends. commaTextLines stands apart: it splits a comma text, honouring double
 * quotes, into newline-separated lines.
 */
#include "mailtext.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace kolvar::server {

QString mailSubject(const QString &kind, const QString &firm, const QString &title)
{
    // simplified() also trims and collapses runs of spaces, so kind "X", firm " ABC " and no title
    // give "X: ABC".
    QString s = kind + QStringLiteral(": ") + firm.trimmed();
    if (!title.trimmed().isEmpty())
        s += QStringLiteral(" - ") + title.trimmed();
    // A line break in a header would start a header of its own.
    return s.simplified();
}

QString mailBody(const QString &text, const MailFields &fields)
{
    QStringList lines;
    // With no text the body starts straight with the fields, without a blank line above them.
    if (!text.isEmpty())
        lines << text << QString();
    for (const auto &[label, value] : fields) {
        // A value of only whitespace drops the whole field; a value that is kept goes in
        // untrimmed.
        if (!value.trimmed().isEmpty())
            lines << label + QStringLiteral(": ") + value;
    }
    return lines.join(u'\n');
}

namespace {
QString machineLine(const QString &machineId)
{
    // An empty machine id adds nothing, so the reply text ends after its first paragraph.
    return machineId.isEmpty()
               ? QString()
               : QStringLiteral("\n\nBu bilgisayar kullanıcınız için kaydedildi: %1").arg(machineId);
}
} // namespace

QString newUserApprovedText(const QString &userName, const QString &machineId, bool chosenPassword)
{
    return QStringLiteral("Kullanıcı isteğiniz onaylandı. Kolvar B2B programına %1 kullanıcı adı ve %2 "
                          "giriş yapabilirsiniz.")
               .arg(userName, chosenPassword ? QStringLiteral("istekte belirlediğiniz şifre ile")
                                             : QStringLiteral("size ayrıca bildirilecek şifre ile")) +
           machineLine(machineId);
}

QString passwordApprovedText(const QString &userName, const QString &machineId)
{
    return QStringLiteral("%1 kullanıcısının şifresi değiştirildi. Açık oturumlar kapatıldı; programa yeni "
                          "şifreniz ile yeniden giriş yapınız.")
               .arg(userName) +
           machineLine(machineId);
}

QString requestRejectedText(qint64 requestNo, const QString &reason)
{
    return QStringLiteral("%1 numaralı isteğiniz karşılanamadı.\n\nGerekçe: %2").arg(requestNo).arg(reason);
}

// Outside quotes a comma ends a line. Inside quotes a comma is kept, and a doubled quote stands
// for one quote character. For example, a,"b,c",d gives the three lines a, b,c and d. Empty input
// gives one empty line, that is an empty string, and a trailing comma gives a trailing empty line.
QString commaTextLines(const QString &commaText)
{
    QStringList lines;
    QString line;
    bool quoted = false;
    for (qsizetype i = 0; i < commaText.size(); ++i) {
        const QChar c = commaText.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < commaText.size() && commaText.at(i + 1) == u'"') {
                line += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                line += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            lines << line;
            line.clear();
        } else {
            line += c;
        }
    }
    lines << line;
    return lines.join(u'\n');
}

namespace {

QByteArray encodedWord(const QString &text)
{
    bool ascii = true;
    // Only printable ASCII, 0x20 to 0x7e, goes out as it is; one control character or non-ASCII
    // letter sends the whole text through encoding.
    for (const QChar c : text)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (ascii)
        return text.toLatin1();
    // Encoded words of at most 75 characters, split between whole letters.
    QByteArray out;
    QString chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        // Each word after the first goes on a continuation line: CRLF followed by a space folds
        // the header.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString letter = text.at(i);
        // A surrogate pair stays in one chunk, so no word ends on half a character.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            letter += text.at(++i);
        // 45 bytes of UTF-8 become 60 base64 characters. With the 12 characters of =?UTF-8?B? and
        // ?= that makes 72, inside the limit of 75.
        if ((chunk + letter).toUtf8().size() > 45)
            flush();
        chunk += letter;
    }
    flush();
    return out;
}

QByteArray address(const QString &mail)
{
    return "<" + cleanAddress(mail).toUtf8() + ">";
}

} // namespace

QString cleanAddress(const QString &mail)
{
    QString a = mail;
    // Dropping control characters removes CR and LF, so an address cannot start a new header or
    // SMTP command line. Angle brackets are dropped because they would close the <...> that
    // address() and sendSmtp put around it.
    a.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f<>]")));
    return a.trimmed();
}

QByteArray mimeMessage(const QString &from, const QString &to, const QString &subject, const QString &body,
                       const QDateTime &date, const QString &messageId)
{
    QByteArray m;
    // The C locale keeps day and month names in English whatever the system language, and
    // converting to UTC makes the fixed +0000 true.
    m += "Date: " +
         QLocale::c().toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
         " +0000\r\n";
    m += "From: Kolvar B2B " + address(from) + "\r\n";
    m += "To: " + address(to) + "\r\n";
    m += "Subject: " + encodedWord(subject) + "\r\n";
    m += "Message-ID: <" + messageId.toLatin1() + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    QString text = body;
    // Turning CRLF into LF first means the next replace gives exactly one CRLF per line end
    // instead of CR CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QByteArray encoded = text.replace(u'\n', QStringLiteral("\r\n")).toUtf8().toBase64();
    // The base64 body is cut into lines of 76 characters each.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        m += encoded.mid(i, 76) + "\r\n";
    return m;
}

} // namespace kolvar::server
