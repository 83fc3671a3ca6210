#pragma once

// Card payments taken by the web host's payment page.

#include <QDateTime>
#include <QString>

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

} // namespace kolvar::server
