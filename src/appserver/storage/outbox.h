#pragma once

// The mail outbox (mail_kutusu): mail waits here until the delivery worker
// has handed it to the relay, or has given up on it.

#include <QList>
#include <QString>

namespace kolvar::server {

class Database;

enum class MailStatus { Waiting = 0, Sent = 1, Failed = 2 };

struct OutboxMail {
    qint64 no = 0;
    qint64 created = 0; // seconds since the epoch
    QString to, subject, body;
    qint64 carino = 0;
    MailStatus status = MailStatus::Waiting;
    qint64 lastAttempt = 0; // the sending time once sent
    int attempts = 0;
    QString error; // the relay's last answer
};

// Puts a mail into the outbox; its number. Part of the caller's transaction
// when one is open.
qint64 enqueueMail(const Database &db, const QString &to, const QString &subject, const QString &body,
                   qint64 carino, qint64 now);

// Every mail, oldest first; only the waiting ones with `waitingOnly`.
QList<OutboxMail> outboxMails(const Database &db, bool waitingOnly = false);

// Takes a waiting mail for one attempt: counts the attempt and stamps its
// time. False when another worker took it first (its stamp changed) or it
// is no longer waiting.
bool claimMail(const Database &db, const OutboxMail &mail, qint64 now);
void markMailSent(const Database &db, qint64 no, qint64 now);
// An attempt failed with the relay's answer; `final` gives the mail up.
void markMailAttemptFailed(const Database &db, qint64 no, const QString &answer, bool final);

// Where requests (new user, password) are mailed: the setting mail_istek,
// else mail_from.
QString requestMailRecipient(const Database &db);

// The mail address of the representative of account `carino`; empty when
// there is none.
QString representativeMail(const Database &db, qint64 carino);

} // namespace kolvar::server
