/*
 * Books card payments and tracks the orders behind them. recordCardPayment writes a collection, a
 * POS record and a statement movement in one transaction and links them: the collection's idno
 * goes into the POS record and into the statement's belge, and the POS sirano becomes the
 * statement's evrakno. An order leaves the waiting state only through an update conditioned on
 * durum still being waiting, so settling and declining compete for the same row and at most one of
 * them changes it.
 */
#include "cardpayments.h"

#include "database.h"

namespace kolvar::server {

int recordCardPayment(const Database &db, const CardPaymentRecord &p)
{
    const QString date = p.when.date().toString(Qt::ISODate);
    const QString time = p.when.time().toString(QStringLiteral("HH:mm:ss"));
    const QString text = QStringLiteral("Sanal Pos Ödemesi");
    Transaction tx(db);
    // The document number is "SP-" followed by the payment's time as yyyyMMddHHmmss. Both tarih
    // and vade get the payment's date.
    const qint64 collection =
        Query(db,
              QStringLiteral("INSERT INTO tahsilatlar (carino, evrakno, tarih, vade, tur, tutar, aciklama) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING idno"),
              {p.carino, QStringLiteral("SP-") + p.when.toString(QStringLiteral("yyyyMMddHHmmss")), date,
               date, QStringLiteral("KREDI KARTI"), p.amount, text})
            .scalar()
            .toLongLong();
    // The card number is stored masked around the last four digits, and the instalment count is
    // fixed at 1.
    const int sequenceNo =
        Query(db,
              QStringLiteral(
                  "INSERT INTO sanalpos_odemeleri (carino, tahsilat, tarih, saat, tutar, kart_sahibi, "
                  "kart_no, taksit, onay_kodu, banka, aciklama) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?) "
                  "RETURNING sirano"),
              {p.carino, collection, date, time, p.amount, p.holder,
               QStringLiteral("**** **** **** ") + p.last4, p.authorisationCode, p.bank, text})
            .scalar()
            .toInt();
    // The amount goes into alacak with borc 0, so the movement lowers the balance that
    // customers.cpp computes as borc minus alacak.
    Query(db,
          QStringLiteral(
              "INSERT INTO ekstre (carino, tarih, vade, evrak, evrakno, turadi, aciklama, borc, alacak, "
              "belge) VALUES (?, ?, ?, 'SANALPOS', ?, ?, ?, 0, ?, ?)"),
          {p.carino, date, date, QString::number(sequenceNo), QStringLiteral("Tahsilat"),
           QStringLiteral("Kredi Kartı - ") + text, p.amount, collection});
    tx.commit();
    return sequenceNo;
}

namespace {

// The texts stored in durum; findPaymentOrder maps them back to State.
const QString kWaiting = QStringLiteral("bekliyor");
const QString kPaid = QStringLiteral("odendi");
const QString kDeclined = QStringLiteral("reddedildi");

} // namespace

void issuePaymentOrder(const Database &db, const PaymentOrder &order, qint64 now)
{
    // Every new order starts as waiting, with now stored in olusturma.
    Query(
        db,
        QStringLiteral("INSERT INTO sanalpos_siparisleri (siparis_no, carino, tutar_kurus, firma, olusturma, "
                       "durum) VALUES (?, ?, ?, ?, ?, ?)"),
        {order.orderId, order.carino, order.amountKurus, order.firm, now, kWaiting});
}

std::optional<PaymentOrder> findPaymentOrder(const Database &db, const QString &orderId)
{
    Query q(db,
            QStringLiteral("SELECT carino, tutar_kurus, firma, durum, COALESCE(sirano, 0) "
                           "FROM sanalpos_siparisleri WHERE siparis_no = ?"),
            {orderId});
    if (!q.next())
        return std::nullopt;
    PaymentOrder o;
    o.orderId = orderId;
    o.carino = q.value(0).toLongLong();
    o.amountKurus = q.value(1).toLongLong();
    o.firm = q.value(2).toString();
    const QString state = q.value(3).toString();
    // Any durum text other than waiting or paid is read as Declined.
    o.state = state == kWaiting ? PaymentOrder::State::Waiting
              : state == kPaid  ? PaymentOrder::State::Paid
                                : PaymentOrder::State::Declined;
    // COALESCE makes an order without a POS record read as 0.
    o.sequenceNo = q.value(4).toInt();
    return o;
}

std::optional<int> settlePaymentOrder(const Database &db, const QString &orderId, const CardPaymentRecord &p,
                                      qint64 now)
{
    Transaction tx(db);
    // The claim comes first: of two answers for one order, racing or
    // replayed, only the one that changes the row books anything.
    Query claim(db,
                QStringLiteral("UPDATE sanalpos_siparisleri SET durum = ?, sonuc_zamani = ? "
                               "WHERE siparis_no = ? AND durum = ?"),
                {kPaid, now, orderId, kWaiting});
    // No other row is written when the claim fails.
    if (claim.numRowsAffected() != 1)
        return std::nullopt;
    // Booked only after the claim succeeds. The POS number is then written back onto the order.
    const int sequenceNo = recordCardPayment(db, p);
    Query(db, QStringLiteral("UPDATE sanalpos_siparisleri SET sirano = ? WHERE siparis_no = ?"),
          {sequenceNo, orderId});
    tx.commit();
    return sequenceNo;
}

bool declinePaymentOrder(const Database &db, const QString &orderId, const QString &message, qint64 now)
{
    // A single conditional update with no transaction. The message is cut to 500 characters.
    Query q(db,
            QStringLiteral("UPDATE sanalpos_siparisleri SET durum = ?, sonuc_zamani = ?, mesaj = ? "
                           "WHERE siparis_no = ? AND durum = ?"),
            {kDeclined, now, message.left(500), orderId, kWaiting});
    return q.numRowsAffected() == 1;
}

} // namespace kolvar::server
