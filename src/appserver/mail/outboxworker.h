#pragma once

// Delivers the outbox: every waiting mail whose time has come gets one
// attempt at the relay; a failed attempt is tried again later, each pause
// twice the one before, until the attempts are used up.

#include "smtpsender.h"

#include <storage/databasethread.h>

#include <functional>

namespace kolvar::server {

class Database;

struct DeliveryPolicy {
    int maxAttempts = 5;
    int firstDelaySeconds = 60; // after the first failure; doubled after each further one
    int maxDelaySeconds = 3600;
    int pollMs = 1000; // how often the outbox is looked at
};

// The relay settings of the ayarlar table: smtp_host, smtp_port, mail_from,
// smtp_user, smtp_password, smtp_starttls.
SmtpSettings smtpSettings(const Database &db);

// Seconds to wait after the `attempts`-th failed attempt.
qint64 retryDelay(const DeliveryPolicy &policy, int attempts);

using SmtpSend =
    std::function<SmtpResult(const SmtpSettings &, const QString &to, const QByteArray &message)>;

// One pass over the waiting mail at time `now`; the number of attempts made.
int deliverDue(const Database &db, const DeliveryPolicy &policy, qint64 now, const SmtpSend &send = sendSmtp);

// deliverDue on a thread of its own every `pollMs` until stopped.
class OutboxWorker
{
public:
    OutboxWorker(const Database &db, DeliveryPolicy policy);
    ~OutboxWorker(); // stops
    void start();
    void stop();

private:
    DatabaseThread m_thread;
};

} // namespace kolvar::server
