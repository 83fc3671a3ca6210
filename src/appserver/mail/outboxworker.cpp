/*
 * Delivers waiting outbox mail through a send function that can be swapped out, with a pause
 * between attempts that doubles each time. smtpSettings reads the relay from the settings table on
 * every pass. deliverDue walks the waiting mail, claims each mail that is due, builds its MIME
 * message and records the outcome. OutboxWorker runs deliverDue on a DatabaseThread.
 */
#include "outboxworker.h"

#include "mailtext.h"

#include <storage/database.h>
#include <storage/outbox.h>
#include <storage/settings.h>

#include <QDateTime>
#include <QLoggingCategory>

#include <algorithm>

namespace kolvar::server {

namespace {
Q_LOGGING_CATEGORY(lcMail, "kolvar.mail")
}

SmtpSettings smtpSettings(const Database &db)
{
    SmtpSettings s;
    s.host = readSetting(db, QStringLiteral("smtp_host")).trimmed();
    // A port that is not a number reads as 0, and deliverDue then sends nothing.
    s.port = readSetting(db, QStringLiteral("smtp_port"), QStringLiteral("25")).toInt();
    s.from = readSetting(db, QStringLiteral("mail_from"), QStringLiteral("b2b@kolvar.com.tr")).trimmed();
    s.user = readSetting(db, QStringLiteral("smtp_user"));
    s.password = readSetting(db, QStringLiteral("smtp_password"));
    // Only the exact value 1 turns STARTTLS on.
    s.startTls = readSetting(db, QStringLiteral("smtp_starttls")).trimmed() == QLatin1String("1");
    return s;
}

qint64 retryDelay(const DeliveryPolicy &policy, int attempts)
{
    // With 60 s for the first pause and 3600 s at most, attempts 1 gives 60 and 3 gives 240.
    // Attempts 7 would give 3840, which is capped to 3600. The loop stops doubling once the cap is
    // reached, so a large count cannot overflow.
    qint64 delay = policy.firstDelaySeconds;
    for (int i = 1; i < attempts && delay < policy.maxDelaySeconds; ++i)
        delay *= 2;
    return std::min<qint64>(delay, policy.maxDelaySeconds);
}

int deliverDue(const Database &db, const DeliveryPolicy &policy, qint64 now, const SmtpSend &send)
{
    const SmtpSettings settings = smtpSettings(db);
    if (settings.host.isEmpty() || settings.port <= 0)
        return 0;
    int attempted = 0;
    for (const OutboxMail &mail : outboxMails(db, true)) {
        // A mail never tried goes at once; any other mail waits out the delay for its attempt
        // count, measured from its last try.
        if (mail.attempts > 0 && now < mail.lastAttempt + retryDelay(policy, mail.attempts))
            continue;
        // A mail that claimMail refuses is skipped and not counted.
        if (!claimMail(db, mail, now))
            continue;
        ++attempted;
        const QString domain = settings.from.section(u'@', 1).trimmed();
        const QByteArray message =
            mimeMessage(settings.from, mail.to, mail.subject, mail.body, QDateTime::fromSecsSinceEpoch(now),
                        QStringLiteral("kolvar-%1-%2@%3")
                            .arg(mail.no)
                            .arg(mail.created)
                            .arg(domain.isEmpty() ? QStringLiteral("localhost") : domain));
        const SmtpResult r = send(settings, mail.to, message);
        if (r.sent) {
            markMailSent(db, mail.no, now);
            qCInfo(lcMail).noquote() << "mail" << mail.no << "sent to" << mail.to;
        } else {
            // With maxAttempts 5, the failure that follows four earlier ones is final.
            const bool final = mail.attempts + 1 >= policy.maxAttempts;
            markMailAttemptFailed(db, mail.no, r.answer, final);
            qCWarning(lcMail).noquote()
                << "mail" << mail.no << (final ? "failed:" : "not sent yet:") << r.answer;
        }
    }
    return attempted;
}

OutboxWorker::OutboxWorker(const Database &db, DeliveryPolicy policy)
    : m_thread(db, QStringLiteral("outbox"), policy.pollMs, [&db, policy] {
          try {
              deliverDue(db, policy, QDateTime::currentSecsSinceEpoch());
          } catch (const std::exception &e) {
              qCWarning(lcMail).noquote() << "outbox:" << e.what();
          }
      })
{}

OutboxWorker::~OutboxWorker() = default;

void OutboxWorker::start()
{
    m_thread.start();
}

void OutboxWorker::stop()
{
    m_thread.stop();
}

} // namespace kolvar::server
