#pragma once

#include <storage/cardpayments.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace kolvar::server {

// A bank's virtual POS on the hosted 3D Secure model: the payer types the
// card at the bank's page, never at ours. Our page sends the payer there
// with the amount, an order id issued here and a hash made with the store
// key; the bank posts the result back to the callback through the payer's
// browser, so nothing in it is believed before its hash is checked.
// docs/virtualpos.md describes the fields.
struct BankPaymentSettings {
    QUrl bankUrl;        // the bank's payment page
    QString merchantId;  // the store's number at the bank
    QByteArray storeKey; // shared with the bank; never logged, never shown
    QUrl callbackUrl;    // this host's kBankCallbackPath as the bank reaches it
};

inline constexpr const char *kBankCallbackPath = "/sanalpos/sonuc";
inline const QString kBankCurrencyTry = QStringLiteral("949");

using FormFields = QList<QPair<QString, QString>>;

// The amount as the bank reads and writes it: "750.25". nullopt for any
// other shape.
QString bankAmountText(qint64 kurus);
std::optional<qint64> bankAmountKurus(const QString &text);

// base64 of HMAC-SHA512 with the store key over the values joined by '|',
// each with '\' doubled and '|' escaped as "\|".
QString bankHash(const QByteArray &storeKey, const QStringList &values);

// A new order id: "KV" and 20 random hexadecimal digits.
QString newBankOrderId();

// The hidden fields of the form that takes the payer to the bank.
FormFields bankRequestFields(const BankPaymentSettings &settings, const QString &orderId, qint64 kurus,
                             const QString &nonce);

// The result the bank posts to the callback, as posted.
struct BankResult {
    QString merchantId;
    QString orderId;
    QString amount;
    QString currency;
    QString status; // "approved" or "declined"
    QString authCode;
    QString maskedPan; // only its last four digits are kept
    QString holder;
    QString message; // the bank's reason for a decline
    QString nonce;
    QString hash;
    QStringList hashedValues() const;
};

enum class BankVerdict {
    Approved,
    Forged,        // the hash or the store does not match
    UnknownOrder,  // no order of that id was issued here
    AmountChanged, // the amount or currency differs from the order's
    Settled,       // the order was paid or declined already: a replay
    Declined,      // the bank refused the card
};

// What the result means for `order` (the order of the result's id, when
// one was issued). A result that is not authentic is Forged whatever it
// says; the booking itself still claims the order (settlePaymentOrder).
BankVerdict judgeBankResult(const BankPaymentSettings &settings, const BankResult &result,
                            const std::optional<PaymentOrder> &order);

// English, for the log; and Turkish, for the payer.
QString verdictName(BankVerdict verdict);
QString verdictText(BankVerdict verdict);

} // namespace kolvar::server
