/*
 * Sends orders to the back office over HTTP, one order per request. pushTarget reads the URL and
 * token from the settings. pushDue claims one due order at a time, turns it into compact JSON with
 * orderJson and hands it to an OrderPost, which is postOrder unless a caller passes another. It
 * then records either the hand-over or a failure with the time of the next try. HandoverWorker
 * runs pushDue on a DatabaseThread each poll interval and passes its m_stopping flag, so stop()
 * can end a pass between orders.
 */
#include "orderpush.h"

#include "orderexport.h"

#include <storage/database.h>
#include <storage/handover.h>
#include <storage/settings.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <curl/curl.h>

#include <mutex>

namespace kolvar::server::exchange {

namespace {
Q_LOGGING_CATEGORY(lcHandover, "kolvar.handover")

// Keeps the start of the answer: enough to say why, never a whole page.
size_t keepAnswer(char *data, size_t size, size_t n, void *user)
{
    // Adds at most 300 bytes per call and nothing once 300 are held, so the buffer stays under
    // 600. For example, 250 held plus a 1000-byte chunk gives 550, and later chunks are dropped.
    // It still returns the full size, because a shorter count makes libcurl abort the transfer.
    auto *answer = static_cast<QByteArray *>(user);
    if (answer->size() < 300)
        answer->append(data, qsizetype(std::min<size_t>(size * n, 300)));
    return size * n;
}
} // namespace

PushTarget pushTarget(const Database &db, const HandoverPolicy &policy)
{
    return {readSetting(db, QStringLiteral("aktarim_url")).trimmed(),
            readSetting(db, QStringLiteral("aktarim_anahtar")).trimmed(), policy.timeoutSeconds};
}

PushResult postOrder(const PushTarget &target, qint64 idno, const QByteArray &json)
{
    static std::once_flag once;
    // call_once runs curl_global_init exactly once, even when several threads post at the same
    // time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    PushResult result;
    CURL *curl = curl_easy_init();
    if (!curl) {
        result.answer = QStringLiteral("libcurl could not start");
        return result;
    }
    const QByteArray url = target.url.toUtf8();
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
    headers = curl_slist_append(headers, QByteArray("Idempotency-Key: order-" + QByteArray::number(idno)));
    if (!target.token.isEmpty())
        headers = curl_slist_append(headers, QByteArray("Authorization: Bearer " + target.token.toUtf8()));
    QByteArray answer;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // CURLOPT_POSTFIELDS does not copy the body, so `json` must stay alive until curl_easy_perform
    // returns. It does, because it is a parameter.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(json.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    // Both limits take the same value, so connecting may use the whole budget and the whole POST
    // never takes longer than timeoutSeconds.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(target.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(target.timeoutSeconds));
    // Without NOSIGNAL, libcurl's timeouts use signals, which do not work on a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // Only the back office's own address: no redirects, no other protocols.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    const CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) {
        // Prefers libcurl's detailed message in the error buffer and falls back to the generic
        // text for the code.
        result.answer = QString::fromUtf8(error[0] ? error : curl_easy_strerror(rc));
    } else {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // Only a 2xx answer counts as delivered. Redirects are not followed, so a 3xx is a failure
        // too.
        result.delivered = status >= 200 && status < 300;
        result.answer = QStringLiteral("HTTP %1").arg(status);
        // The body is added only on failure, cut to 300 bytes with runs of whitespace collapsed,
        // for example "HTTP 503: Service Unavailable".
        if (!result.delivered && !answer.trimmed().isEmpty())
            result.answer += QStringLiteral(": ") + QString::fromUtf8(answer.left(300)).simplified();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

int pushDue(const Database &db, const HandoverPolicy &policy, qint64 now, const OrderPost &post,
            const std::atomic_bool *stop)
{
    const PushTarget target = pushTarget(db, policy);
    if (target.url.isEmpty())
        return 0;
    // Claimed one at a time: the claim keeps other servers off the order
    // for one POST's time, not for a whole batch's.
    const qint64 lease = policy.timeoutSeconds + 60;
    int attempted = 0;
    // The stop flag is checked only before a claim, so a claimed order is always posted and
    // recorded before the pass ends.
    while (attempted < policy.batch && !(stop && *stop)) {
        const QList<HandoverOrder> claimed = claimDueHandovers(db, now, policy.retry.maxAttempts, lease, 1);
        if (claimed.isEmpty())
            break;
        const HandoverOrder &o = claimed.constFirst();
        ++attempted;
        const PushResult r = post(target, o.idno, QJsonDocument(orderJson(o)).toJson(QJsonDocument::Compact));
        if (r.delivered) {
            markOrderHandedOver(db, o.idno, now, QStringLiteral("push"));
            qCInfo(lcHandover).noquote() << "order" << o.idno << "handed over to" << target.url;
            continue;
        }
        // The next try is set from retryDelay for the attempt count as claimed. The log line below
        // says whether tries remain.
        recordHandoverFailure(db, o.idno, r.answer, now + retryDelay(policy.retry, o.aktarDeneme));
        if (o.aktarDeneme >= policy.retry.maxAttempts)
            qCWarning(lcHandover).noquote()
                << "order" << o.idno << "not handed over after" << o.aktarDeneme
                << "attempts, no more tries (export orders --new lists it):" << r.answer;
        else
            qCWarning(lcHandover).noquote()
                << "order" << o.idno << "not handed over yet (attempt" << o.aktarDeneme << "):" << r.answer;
    }
    return attempted;
}

HandoverWorker::HandoverWorker(const Database &db, HandoverPolicy policy)
    : m_thread(db, QStringLiteral("handover"), policy.retry.pollMs, [this, &db, policy] {
          try {
              pushDue(db, policy, QDateTime::currentSecsSinceEpoch(), postOrder, &m_stopping);
          } catch (const std::exception &e) {
              qCWarning(lcHandover).noquote() << "order hand-over:" << e.what();
          }
      })
{}

HandoverWorker::~HandoverWorker()
{
    stop();
}

void HandoverWorker::start()
{
    // The flag is cleared first, so a worker that was stopped can start again.
    m_stopping = false;
    m_thread.start();
}

void HandoverWorker::stop()
{
    // The flag is raised before the thread is stopped, so a pass in progress ends after its
    // current order.
    m_stopping = true;
    m_thread.stop();
}

} // namespace kolvar::server::exchange
