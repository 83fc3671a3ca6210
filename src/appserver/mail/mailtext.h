#pragma once

// What a mail of the system says: the subject names the kind and the firm,
// the body holds the sender's text and the form's fields as "Label: value".

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

namespace kolvar::server {

// The kinds of mail, as their subjects name them.
inline const QString kMailKindMessage = QStringLiteral("Bayi Maili");
inline const QString kMailKindNewUser = QStringLiteral("Yeni Kullanıcı İsteği");
inline const QString kMailKindForgotten = QStringLiteral("Şifremi Unuttum");
inline const QString kMailKindApproved = QStringLiteral("İsteğiniz Onaylandı");
inline const QString kMailKindRejected = QStringLiteral("İsteğiniz Reddedildi");

using MailFields = QList<QPair<QString, QString>>; // label, value

// "<kind>: <firm>", and " - <title>" when the sender gave one of their own.
QString mailSubject(const QString &kind, const QString &firm, const QString &title = {});
// The text, a blank line, then the fields that hold something.
QString mailBody(const QString &text, const MailFields &fields);
// What the requester is told when the distributor acts on a request:
// the new user or the new password of `userName` with the computer it was
// registered for; or the reason a request was turned down. A password the
// requester did not choose is never mailed: they learn it another way.
QString newUserApprovedText(const QString &userName, const QString &machineId, bool chosenPassword);
QString passwordApprovedText(const QString &userName, const QString &machineId);
QString requestRejectedText(qint64 requestNo, const QString &reason);

// Comma text ("a,\"b c\"") back into its lines.
QString commaTextLines(const QString &commaText);

// A mail address as it may stand in a header or an SMTP command: trimmed,
// without line breaks or angle brackets that would end it early.
QString cleanAddress(const QString &mail);

// The message as the relay receives it: UTF-8 text with MIME headers, the
// subject as an encoded word, the body in base64, CRLF line ends.
QByteArray mimeMessage(const QString &from, const QString &to, const QString &subject, const QString &body,
                       const QDateTime &date, const QString &messageId);

} // namespace kolvar::server
