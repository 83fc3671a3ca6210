#pragma once

// mail_kutusu: mail the server sends, kept with its delivery state.

#include <QList>
#include <QString>

namespace kolvar::server {

class Database;

struct OutboxMail {
    qint64 sirano = 0;
    qint64 created = 0; // seconds since the epoch
    QString recipient;
    QString subject;
    bool sent = false;
    qint64 sentAt = 0;
    int attempts = 0;
    QString lastError;
    QString body;
};
// Every mail, oldest first.
QList<OutboxMail> outboxMails(const Database &db);

} // namespace kolvar::server
