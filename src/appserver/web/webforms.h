#pragma once

#include "bankpayment.h"
#include "paymentprovider.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace httplib {
struct Request;
}

namespace kolvar::server::web {

// What the web pages read from a request, checked without touching the
// database or the socket, so that the parsing can be exercised on its own.

// A query or form value, trimmed; empty when missing.
QString formValue(const httplib::Request &req, const char *key);

// A money text typed by a person: "1.234,50", "1234.5", "1234,50".
std::optional<double> parseAmount(QString text);

// The account request form (query "id", body fields of requestFormFields()).
struct AccountRequestForm {
    QString machineId;
    QList<QPair<QString, QString>> values; // in field order
    QStringList errors;
};
AccountRequestForm readAccountRequestForm(const httplib::Request &req);

// The payment page's query as the client opens it.
struct PaymentQuery {
    QString carino;
    QString firm;
    QString balance;
    bool valid = false;
};
PaymentQuery readPaymentQuery(const httplib::Request &req);

// The posted card form. carino is 0 when the account number is unusable
// (an error is listed then); whether the account exists is the caller's check.
struct PaymentForm {
    QString carinoText;
    qint64 carino = 0;
    QString firm;
    QString balance;
    CardPayment payment;
    QStringList errors;
};
// Without the card: the account and the amount alone (the bank's page asks
// for the card).
PaymentForm readPaymentForm(const httplib::Request &req, bool withCard = true);

// The fields the bank posts to the callback.
BankResult readBankResult(const httplib::Request &req);

// Error text of an account number that is not in the database.
QString unknownAccountError();

} // namespace kolvar::server::web
