/*
 * Turns the raw query and form parameters of a request into checked structures for the web pages.
 * Each reader pulls values through formValue, applies length, shape and range rules, and collects
 * readable error texts instead of failing, so the caller decides whether to show the form again.
 * No reader touches the database, so whether an account exists is left to the caller. parseAmount
 * is shared by the payment readers. readBankResult alone skips trimming and reads every field as
 * posted.
 */
#include "webforms.h"
#include "webpages.h"

#include <QRegularExpression>

#include <algorithm>

#include <httplib.h>

namespace kolvar::server::web {

// Missing and present-but-empty both give an empty string, so callers cannot tell them apart;
// whitespace is trimmed after UTF-8 decoding.
QString formValue(const httplib::Request &req, const char *key)
{
    if (!req.has_param(key))
        return {};
    const std::string &s = req.get_param_value(key);
    return QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed();
}

std::optional<double> parseAmount(QString text)
{
    // Spaces go first, so "1 234,50" is accepted; the 20-character cap bounds the text before any
    // regex runs.
    text.remove(u' ');
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    const int comma = text.lastIndexOf(u',');
    const int dot = text.lastIndexOf(u'.');
    // Whichever separator comes last is taken as the decimal mark. In "1.234,50" the comma (index
    // 5) follows the dot (index 1), so dots are dropped and the comma becomes a dot: "1234.50". In
    // "1,234.5" the comma is dropped: "1234.5". With neither present, both indexes are -1 and
    // nothing is removed.
    if (comma > dot) { // Turkish: dots group thousands
        text.remove(u'.');
        text.replace(u',', u'.');
    } else {
        text.remove(u',');
    }
    // After normalising, only digits with at most two decimals pass, so "12.345" or "1.2.3" are
    // refused rather than rounded.
    static const QRegularExpression number(QStringLiteral("^\\d+(\\.\\d{1,2})?$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Zero and anything above ten million are refused even when well formed.
    if (!ok || v <= 0 || v > 10'000'000)
        return std::nullopt;
    return v;
}

AccountRequestForm readAccountRequestForm(const httplib::Request &req)
{
    // Every field is appended to values in order, even one with an error, so the form can be shown
    // again with what was typed. Each field adds at most one error: the first of required, length
    // or control character.
    AccountRequestForm form;
    form.machineId = formValue(req, "id");
    if (form.machineId.size() > 200)
        form.errors << QStringLiteral("Bilgisayar kimliği geçersiz.");
    // Matches ASCII control characters, tab and newline included.
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f]"));
    for (const auto &f : requestFormFields()) {
        const QString value = formValue(req, f.key);
        form.values.append({QLatin1StringView(f.key), value});
        if (f.required && value.isEmpty())
            form.errors << QStringLiteral("%1 alanı boş bırakılamaz.").arg(f.label);
        else if (value.size() > f.maxLength)
            form.errors << QStringLiteral("%1 en fazla %2 karakter olabilir.").arg(f.label).arg(f.maxLength);
        else if (value.contains(control))
            form.errors << QStringLiteral("%1 alanında geçersiz karakter var.").arg(f.label);
    }
    // A shape check on top of the field rules. An empty value, or one over 120 characters, is not
    // checked here.
    const QString mail = formValue(req, "mail");
    static const QRegularExpression mailShape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (!mail.isEmpty() && mail.size() <= 120 && !mailShape.match(mail).hasMatch())
        form.errors << QStringLiteral("E-Posta adresi geçersiz.");
    return form;
}

PaymentQuery readPaymentQuery(const httplib::Request &req)
{
    PaymentQuery q{formValue(req, "carino"), formValue(req, "firmasi"), formValue(req, "bakiye")};
    // Only lengths are checked; valid stays false when any of the three is too long.
    q.valid = q.carino.size() <= 20 && q.firm.size() <= 200 && q.balance.size() <= 40;
    return q;
}

QString unknownAccountError()
{
    return QStringLiteral("Cari hesap bulunamadı.");
}

PaymentForm readPaymentForm(const httplib::Request &req, bool withCard)
{
    PaymentForm form;
    form.carinoText = formValue(req, "carino");
    form.firm = formValue(req, "firmasi").left(200);
    form.balance = formValue(req, "bakiye").left(40);

    bool ok = false;
    // A non-number, zero or a negative value leaves carino at 0 and lists the unknown-account
    // text. That is the same text the caller adds when the account is missing.
    const qint64 carino = form.carinoText.toLongLong(&ok);
    if (ok && carino > 0)
        form.carino = carino;
    else
        form.errors << unknownAccountError();
    const auto amount = parseAmount(formValue(req, "tutar"));
    if (amount)
        form.payment.amount = *amount;
    else
        form.errors << QStringLiteral("Ödenecek tutarı 1.234,50 biçiminde giriniz.");
    // Without the card, the payment carries the amount only; holder, number, expiry and cvv keep
    // their defaults.
    if (!withCard)
        return form;
    form.payment.holder = formValue(req, "kartsahibi");
    if (form.payment.holder.isEmpty() || form.payment.holder.size() > 60)
        form.errors << QStringLiteral("Kart sahibinin adını giriniz.");
    // Spaces and dashes are dropped before the check, and the stripped digits are stored even when
    // they fail it.
    QString digits = formValue(req, "kartno");
    digits.remove(u' ');
    digits.remove(u'-');
    if (!cardNumberLooksValid(digits))
        form.errors << QStringLiteral("Kart numarası geçersiz.");
    form.payment.cardNumber = digits;
    static const QRegularExpression expiryShape(QStringLiteral("^(\\d{2})/(\\d{2})$"));
    const auto expiry = expiryShape.match(formValue(req, "sonkullanma"));
    // Only the shape is checked: "07/29" gives month 7 and year 2029.
    if (expiry.hasMatch()) {
        form.payment.expiryMonth = expiry.captured(1).toInt();
        form.payment.expiryYear = 2000 + expiry.captured(2).toInt();
    } else {
        form.errors << QStringLiteral("Son kullanma tarihini AA/YY biçiminde giriniz.");
    }
    static const QRegularExpression cvvShape(QStringLiteral("^\\d{3,4}$"));
    form.payment.cvv = formValue(req, "cvv");
    if (!cvvShape.match(form.payment.cvv).hasMatch())
        form.errors << QStringLiteral("Güvenlik kodu geçersiz.");
    return form;
}

BankResult readBankResult(const httplib::Request &req)
{
    // As posted, untrimmed: the bank hashed them so. A value longer than a
    // bank sends makes the hash fail rather than the check run over it.
    const auto value = [&req](const char *key) {
        if (!req.has_param(key))
            return QString();
        const std::string &s = req.get_param_value(key);
        // The cut is in bytes, before decoding, and it bounds every posted value.
        return QString::fromUtf8(s.data(), qsizetype(std::min<size_t>(s.size(), 1000)));
    };
    // Every field is read whatever the status says; judging them is left to the caller.
    BankResult r;
    r.merchantId = value("merchant_id");
    r.orderId = value("order_id");
    r.amount = value("amount");
    r.currency = value("currency");
    r.status = value("status");
    r.authCode = value("auth_code");
    r.maskedPan = value("masked_pan");
    r.holder = value("card_holder");
    r.message = value("message");
    r.nonce = value("rnd");
    r.hash = value("hash");
    return r;
}

} // namespace kolvar::server::web
