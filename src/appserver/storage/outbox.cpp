/*
 * Keeps outgoing mail in the mail_kutusu table until a delivery worker has dealt with it.
 * enqueueMail adds a row, and outboxMails reads rows back as OutboxMail values. Before each
 * attempt a worker must claim the mail with claimMail, passing the OutboxMail exactly as it was
 * listed. It then records the outcome with markMailSent or markMailAttemptFailed.
 */
#include "outbox.h"

#include "database.h"
#include "settings.h"

namespace kolvar::server {

qint64 enqueueMail(const Database &db, const QString &to, const QString &subject, const QString &body,
                   qint64 carino, qint64 now)
{
    // A carino of 0 or less is stored as NULL; outboxMails turns that NULL back into 0 through
    // COALESCE.
    return Query(db,
                 QStringLiteral("INSERT INTO mail_kutusu (olusturma, alici, konu, govde, carino) "
                                "VALUES (?, ?, ?, ?, ?) RETURNING sirano"),
                 {now, to, subject, body, carino > 0 ? QVariant(carino) : QVariant()})
        .scalar()
        .toLongLong();
}

QList<OutboxMail> outboxMails(const Database &db, bool waitingOnly)
{
    Query q(db,
            QStringLiteral("SELECT sirano, olusturma, alici, konu, govde, COALESCE(carino, 0), gonderildi, "
                           "gonderim, deneme, hata FROM mail_kutusu ") +
                (waitingOnly ? QStringLiteral("WHERE gonderildi = 0 ") : QString()) +
                QStringLiteral("ORDER BY sirano"));
    q.exec();
    QList<OutboxMail> mails;
    while (q.next()) {
        OutboxMail m;
        m.no = q.value(0).toLongLong();
        m.created = q.value(1).toLongLong();
        m.to = q.value(2).toString();
        m.subject = q.value(3).toString();
        m.body = q.value(4).toString();
        m.carino = q.value(5).toLongLong();
        m.status = MailStatus(q.value(6).toInt());
        m.lastAttempt = q.value(7).toLongLong();
        m.attempts = q.value(8).toInt();
        m.error = q.value(9).toString();
        mails << m;
    }
    return mails;
}

bool claimMail(const Database &db, const OutboxMail &mail, qint64 now)
{
    // Optimistic claim: the row matches only while deneme and gonderim still hold what the listing
    // read. For example, two workers both read attempts 2 and stamp 100. The first sets deneme to
    // 3 and gets true; the second's WHERE deneme = 2 then matches no row and it gets false.
    Query q(db,
            QStringLiteral("UPDATE mail_kutusu SET deneme = deneme + 1, gonderim = ? "
                           "WHERE sirano = ? AND gonderildi = 0 AND deneme = ? AND gonderim = ?"),
            {now, mail.no, mail.attempts, mail.lastAttempt});
    return q.numRowsAffected() == 1;
}

void markMailSent(const Database &db, qint64 no, qint64 now)
{
    Query(db,
          QStringLiteral("UPDATE mail_kutusu SET gonderildi = 1, gonderim = ?, hata = '' WHERE sirano = ?"),
          {now, no});
}

void markMailAttemptFailed(const Database &db, qint64 no, const QString &answer, bool final)
{
    // A non-final failure leaves gonderildi at 0, so the mail is listed as waiting again. The
    // attempt count and stamp written by claimMail stay as they are.
    Query(db, QStringLiteral("UPDATE mail_kutusu SET gonderildi = ?, hata = ? WHERE sirano = ?"),
          {int(final ? MailStatus::Failed : MailStatus::Waiting), answer, no});
}

QString requestMailRecipient(const Database &db)
{
    // The mail_from lookup, with its built-in address, is the fallback handed to the mail_istek
    // lookup.
    return readSetting(db, QStringLiteral("mail_istek"),
                       readSetting(db, QStringLiteral("mail_from"), QStringLiteral("b2b@kolvar.com.tr")));
}

QString representativeMail(const Database &db, qint64 carino)
{
    Query q(
        db,
        QStringLiteral("SELECT COALESCE(st.mail, '') FROM cariler c LEFT JOIN saticilar st ON st.satici_no = "
                       "c.satici_no WHERE c.carino = ?"),
        {carino});
    // An account without a representative yields '' through the LEFT JOIN and COALESCE; an unknown
    // carino yields no row, and so an empty string too.
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

} // namespace kolvar::server
