#pragma once

// The push hand-over: while `serve` runs, each order not yet handed over is
// POSTed as JSON (orderJson) to the back office's URL, the setting
// aktarim_url (empty: off), with the setting aktarim_anahtar as a bearer
// token. A 2xx answer marks it handed over; anything else is tried again
// later, each pause twice the one before, until the attempts are used up.
// The state is in the orders' rows, so a restart loses nothing and several
// servers on one database never push one order at the same time.

#include <mail/outboxworker.h>
#include <storage/databasethread.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

namespace kolvar::server {
class Database;
}

namespace kolvar::server::exchange {

struct HandoverPolicy {
    // attempts, first pause (doubled, at most maxDelaySeconds), poll interval
    DeliveryPolicy retry{24, 60, 3600, 2000};
    int timeoutSeconds = 30; // one POST, connecting included
    int batch = 20;          // orders at most per pass
};

struct PushTarget {
    QString url; // empty: no push
    QString token;
    int timeoutSeconds = 30;
};

struct PushResult {
    bool delivered = false;
    QString answer; // "HTTP 500: ..." or why there was no answer
};

// aktarim_url and aktarim_anahtar.
PushTarget pushTarget(const Database &db, const HandoverPolicy &policy);

using OrderPost = std::function<PushResult(const PushTarget &, qint64 idno, const QByteArray &json)>;

// POSTs one order with libcurl; delivered on a 2xx answer. The header
// Idempotency-Key: order-IDNO lets the back office recognise a repeat.
PushResult postOrder(const PushTarget &target, qint64 idno, const QByteArray &json);

// One pass at time `now`: claims the due orders one by one and posts each;
// the number of attempts made. Stops early once `stop` is set.
int pushDue(const Database &db, const HandoverPolicy &policy, qint64 now, const OrderPost &post = postOrder,
            const std::atomic_bool *stop = nullptr);

// pushDue on a thread of its own every poll interval until stopped; it does
// nothing while aktarim_url is empty, so the push can be turned on and off
// without a restart.
class HandoverWorker
{
public:
    HandoverWorker(const Database &db, HandoverPolicy policy);
    ~HandoverWorker(); // stops
    void start();
    void stop();

private:
    std::atomic_bool m_stopping{false};
    DatabaseThread m_thread;
};

} // namespace kolvar::server::exchange
