#pragma once

// Hands one message to an SMTP relay (libcurl).

#include <QByteArray>
#include <QString>

namespace kolvar::server {

struct SmtpSettings {
    QString host; // empty: no relay, mail waits
    int port = 25;
    QString from;
    QString user, password; // login when a user is set
    bool startTls = false;  // STARTTLS required before anything is sent
    int timeoutSeconds = 30;
};

struct SmtpResult {
    bool sent = false;
    QString answer; // the relay's last reply, or why nothing was said
};

SmtpResult sendSmtp(const SmtpSettings &settings, const QString &to, const QByteArray &message);

} // namespace kolvar::server
