#pragma once

// Card payments taken by the web host's payment page.

#include <QDateTime>
#include <QString>

#include <optional>

namespace kolvar::server {

class Database;

struct CardPaymentRecord {
    qint64 carino = 0;
    double amount = 0;
    QString holder;
    QString last4; // the card number's last four digits; the rest is never stored
    QString authorisationCode;
    QString bank;
    QDateTime when;
};

// The collection, its statement movement and the POS record in one
// transaction: a payment is either visible everywhere or nowhere. Returns
// the POS record's number.
int recordCardPayment(const Database &db, const CardPaymentRecord &p);

// An order the web host issued for a payment at the bank's page. Amounts in
// kuruş, so that the bank's answer is compared exactly.
struct PaymentOrder {
    enum class State { Waiting, Paid, Declined };
    QString orderId;
    qint64 carino = 0;
    qint64 amountKurus = 0;
    QString firm;
    State state = State::Waiting;
    int sequenceNo = 0; // the POS record, once paid
};

void issuePaymentOrder(const Database &db, const PaymentOrder &order, qint64 now);
std::optional<PaymentOrder> findPaymentOrder(const Database &db, const QString &orderId);

// Books the payment of a waiting order and marks it paid, in one
// transaction; nullopt, with nothing booked, when the order is not waiting
// (paid or declined already, or claimed at the same time by another answer).
std::optional<int> settlePaymentOrder(const Database &db, const QString &orderId, const CardPaymentRecord &p,
                                      qint64 now);
// Marks a waiting order declined; false when it was not waiting.
bool declinePaymentOrder(const Database &db, const QString &orderId, const QString &message, qint64 now);

} // namespace kolvar::server
