/*
 * Builds the hidden form that sends a payer to the bank's payment page and judges the result the
 * bank posts back. Amounts travel as text with two decimals and are converted to and from kuruş.
 * Both directions are signed with bankHash, so the field order in bankRequestFields and in
 * BankResult::hashedValues fixes what each side hashes. judgeBankResult checks authenticity first,
 * then the order's state, the amount and the status. verdictName and verdictText word the verdict
 * for the log and for the payer.
 */
#include "bankpayment.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace kolvar::server {

QString bankAmountText(qint64 kurus)
{
    // Whole lira, a dot, then kuruş padded to two digits: 75025 gives "750.25", and 5 gives
    // "0.05".
    return QStringLiteral("%1.%2").arg(kurus / 100).arg(kurus % 100, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> bankAmountKurus(const QString &text)
{
    // Requires exactly two decimals and at most ten integer digits, so the result stays far inside
    // qint64. "750.25" gives 75025, while "750.2", "750" or "-1.00" give nullopt.
    static const QRegularExpression shape(QStringLiteral("^(\\d{1,10})\\.(\\d{2})$"));
    const auto m = shape.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toLongLong() * 100 + m.captured(2).toLongLong();
}

QString bankHash(const QByteArray &storeKey, const QStringList &values)
{
    QStringList escaped;
    escaped.reserve(values.size());
    for (QString v : values) {
        // Backslashes are doubled before bars are escaped, so the join stays unambiguous. {"a|",
        // "b"} becomes "a\||b" and {"a", "|b"} becomes "a|\|b", whereas unescaped both would read
        // "a||b".
        v.replace(u'\\', QStringLiteral("\\\\"));
        v.replace(u'|', QStringLiteral("\\|"));
        escaped << v;
    }
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(escaped.join(u'|').toUtf8(), storeKey, QCryptographicHash::Sha512)
            .toBase64());
}

QString newBankOrderId()
{
    quint32 words[3];
    // Three random 32-bit words make 12 bytes, or 24 hex digits; the first 20 are kept.
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char *>(words), sizeof words);
    return QStringLiteral("KV") + QString::fromLatin1(bytes.toHex().toUpper().left(20));
}

FormFields bankRequestFields(const BankPaymentSettings &settings, const QString &orderId, qint64 kurus,
                             const QString &nonce)
{
    const QString amount = bankAmountText(kurus);
    const QString callback = settings.callbackUrl.toString(QUrl::FullyEncoded);
    // The hash covers the callback twice, as ok_url and fail_url, in the order listed. lang and
    // hash_algorithm are sent but not hashed.
    const QString hash = bankHash(settings.storeKey, {settings.merchantId, orderId, amount, kBankCurrencyTry,
                                                      callback, callback, nonce});
    return {{QStringLiteral("merchant_id"), settings.merchantId},
            {QStringLiteral("order_id"), orderId},
            {QStringLiteral("amount"), amount},
            {QStringLiteral("currency"), kBankCurrencyTry},
            {QStringLiteral("ok_url"), callback},
            {QStringLiteral("fail_url"), callback},
            {QStringLiteral("rnd"), nonce},
            {QStringLiteral("lang"), QStringLiteral("tr")},
            {QStringLiteral("hash_algorithm"), QStringLiteral("HMAC-SHA512")},
            {QStringLiteral("hash"), hash}};
}

QStringList BankResult::hashedValues() const
{
    // Every posted field except hash, in the order bankHash must see them to reproduce the bank's
    // hash.
    return {merchantId, orderId, amount, currency, status, authCode, maskedPan, holder, message, nonce};
}

namespace {

// Takes as long for a wrong first byte as for a wrong last one.
bool sameText(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    // Only a length difference returns early. Inputs of equal length are scanned to the end, with
    // differing bits collected in diff.
    if (x.size() != y.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

} // namespace

BankVerdict judgeBankResult(const BankPaymentSettings &settings, const BankResult &result,
                            const std::optional<PaymentOrder> &order)
{
    // Authenticity is judged before the order is looked at, so a forged result is Forged whether
    // or not its order exists. An empty store key or hash also counts as forged.
    if (settings.storeKey.isEmpty() || result.hash.isEmpty() ||
        !sameText(result.hash, bankHash(settings.storeKey, result.hashedValues())) ||
        result.merchantId != settings.merchantId)
        return BankVerdict::Forged;
    if (!order)
        return BankVerdict::UnknownOrder;
    // A paid or declined order is reported as Settled before its amount is checked.
    if (order->state != PaymentOrder::State::Waiting)
        return BankVerdict::Settled;
    // An amount that does not parse is nullopt, which never equals the order's amount, so it also
    // gives AmountChanged.
    if (bankAmountKurus(result.amount) != order->amountKurus || result.currency != kBankCurrencyTry)
        return BankVerdict::AmountChanged;
    // Any status other than exactly "approved" counts as a decline.
    if (result.status != u"approved")
        return BankVerdict::Declined;
    return BankVerdict::Approved;
}

QString verdictName(BankVerdict verdict)
{
    switch (verdict) {
    case BankVerdict::Approved: return QStringLiteral("approved");
    case BankVerdict::Forged: return QStringLiteral("refused: the hash or store does not match");
    case BankVerdict::UnknownOrder: return QStringLiteral("refused: no such order was issued");
    case BankVerdict::AmountChanged: return QStringLiteral("refused: the amount differs from the order's");
    case BankVerdict::Settled: return QStringLiteral("refused: the order was settled already");
    case BankVerdict::Declined: return QStringLiteral("declined by the bank");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

QString verdictText(BankVerdict verdict)
{
    switch (verdict) {
    case BankVerdict::Approved: return {};
    case BankVerdict::Forged:
        return QStringLiteral("Bankadan gelen ödeme sonucu doğrulanamadı; ödeme kaydedilmedi.");
    case BankVerdict::UnknownOrder:
        return QStringLiteral("Bu ödemenin siparişi bulunamadı; ödeme kaydedilmedi.");
    case BankVerdict::AmountChanged:
        return QStringLiteral("Bankanın bildirdiği tutar ödeme tutarıyla uyuşmuyor; ödeme kaydedilmedi.");
    case BankVerdict::Settled: return QStringLiteral("Bu ödemenin sonucu daha önce işlendi.");
    case BankVerdict::Declined: return QStringLiteral("Ödeme banka tarafından onaylanmadı.");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

} // namespace kolvar::server
