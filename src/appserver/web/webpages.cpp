/*
 * Builds each page of the web host as one complete HTML string. page() wraps a body in the shared
 * document with its inline style, and every other function builds that body from its arguments,
 * passing them through html() except for pieces that are already HTML. The account request form
 * takes its inputs, labels and limits from requestFormFields(), so a row added there appears on
 * the form. The payment pages share a heading and hidden account fields, so each posted form
 * carries the account back to /nirvokart.html; bankRedirect then posts the given fields to the
 * bank's page when the payer presses its button.
 */
#include "webpages.h"

namespace kolvar::server::web {

QString html(const QString &text)
{
    // toHtmlEscaped covers <, >, & and the double quote but leaves the apostrophe alone; replacing
    // it with &#39; keeps a value from ending a single-quoted attribute as well as a double-quoted
    // one.
    QString out = text.toHtmlEscaped();
    out.replace(u'\'', QLatin1StringView("&#39;"));
    return out;
}

QString page(const QString &title, const QString &body)
{
    // The title is escaped here, but the body goes in unchanged, so callers must pass HTML whose
    // values are already escaped. The two-argument arg() fills %1 and %2 in a single pass, so a
    // "%2" inside the title text is not replaced by the body.
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"tr\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<title>%1</title><style>"
               "body{font-family:Tahoma,'DejaVu Sans',sans-serif;background:#eef2f6;color:#1d2b3a;margin:0}"
               "header{background:#2b4a6f;color:#fff;padding:14px 24px;font-size:20px;font-weight:bold}"
               "main{max-width:760px;margin:24px auto;background:#fff;padding:20px 28px;"
               "border:1px solid #c5d0dc;border-radius:4px}"
               "label{display:block;margin-top:10px;font-weight:bold}"
               "input{width:100%;padding:6px;box-sizing:border-box;border:1px solid #9fb0c4}"
               "button{margin-top:16px;background:#b22222;color:#fff;border:0;padding:8px 20px;"
               "font-weight:bold;cursor:pointer}"
               ".hata{background:#fde8e8;border:1px solid #d33;padding:8px 12px;color:#900}"
               ".test{background:#fff6d5;border:1px solid #d9b200;padding:6px 12px}"
               "table.bilgi td{padding:4px 12px 4px 0}"
               "</style></head><body><header>Kolvar Otomotiv B2B</header><main>%2</main></body></html>\n")
        .arg(html(title), body);
}

const QList<FormField> &requestFormFields()
{
    // A function-local static is built once, on the first call, and C++ makes that first
    // initialization thread-safe for the host's worker threads. The row order is the order of the
    // inputs on the form, and required rows get a " *" after their label.
    static const QList<FormField> fields = {
        {"firmaadi", QStringLiteral("Firma Adı"), 150, true},
        {"yetkili", QStringLiteral("Yetkili Kişi"), 100, true},
        {"telefon", QStringLiteral("Telefon"), 30, true},
        {"mail", QStringLiteral("E-Posta"), 120, true},
        {"kullaniciadi", QStringLiteral("İstenen Kullanıcı Adı"), 40, true},
        {"adres1", QStringLiteral("Adres"), 200, false},
        {"adres2", QStringLiteral("Adres (devam)"), 200, false},
        {"ilce", QStringLiteral("İlçe"), 60, false},
        {"sehir", QStringLiteral("Şehir"), 60, true},
        {"vergidairesi", QStringLiteral("Vergi Dairesi"), 80, false},
        {"vergino", QStringLiteral("Vergi No"), 20, false},
    };
    return fields;
}

QString requestForm(const QString &machineId, const QList<QPair<QString, QString>> &values,
                    const QStringList &errors)
{
    QString body = QStringLiteral("<h2>Kullanıcı Hesabı İstek Formu</h2>"
                                  "<p>Bu bilgisayar sistemde kayıtlı değil. Hesap açılması için aşağıdaki "
                                  "bilgileri doldurunuz; talebiniz incelendikten sonra size dönülecektir.</p>"
                                  "<p>Bilgisayar Kimliği: <b id=\"bilgisayarid\">%1</b></p>")
                       .arg(html(machineId));
    // The error box is written only when the last submission produced errors; an empty list gives
    // the bare form.
    if (!errors.isEmpty()) {
        body += QStringLiteral("<div class=\"hata\"><ul>");
        for (const auto &e : errors)
            body += QStringLiteral("<li>%1</li>").arg(html(e));
        body += QStringLiteral("</ul></div>");
    }
    // The machine id goes back as the hidden field "id", so the posted form names the computer
    // without the user typing it.
    body += QStringLiteral("<form method=\"post\" action=\"/formmailgonder.aspx\" accept-charset=\"utf-8\">"
                           "<input type=\"hidden\" name=\"id\" value=\"%1\">")
                .arg(html(machineId));
    for (const auto &f : requestFormFields()) {
        const QString key = QLatin1StringView(f.key);
        QString value;
        // The loop does not stop at the first match, so with duplicate keys the last one wins:
        // values [("sehir","A"),("sehir","B")] fill the Şehir input with B.
        for (const auto &kv : values)
            if (kv.first == key)
                value = kv.second;
        // The chained arg() calls fill %1–%3 from the strings, then %4 with the length, then %5
        // with the value. Because the value goes in last, any % markers it contains are never
        // replaced. It is cut to maxLength before escaping: a 200-character firm name shows its
        // first 150 characters, even though escaping may make the HTML text longer than that.
        body += QStringLiteral("<label for=\"%1\">%2%3</label>"
                               "<input id=\"%1\" name=\"%1\" maxlength=\"%4\" value=\"%5\">")
                    .arg(key, html(f.label), f.required ? QStringLiteral(" *") : QString())
                    .arg(f.maxLength)
                    .arg(html(value.left(f.maxLength)));
    }
    body += QStringLiteral("<button type=\"submit\">Gönder</button></form>");
    return page(QStringLiteral("Kolvar Otomotiv B2B İstek Formu"), body);
}

QString requestThanks(int requestNo)
{
    return page(
        QStringLiteral("Talebiniz Alındı"),
        QStringLiteral("<h2>Talebiniz Alındı</h2><p>Hesap isteğiniz <b>%1</b> numarası ile kaydedildi. "
                       "En kısa sürede sizinle iletişime geçilecektir.</p>")
            .arg(requestNo));
}

// The firm name is used twice, as the page title (which page() escapes) and as the heading
// (escaped here).
QString homePage(const QString &name, const QString &address, const QString &phone, const QString &mail)
{
    return page(name,
                QStringLiteral("<h2>%1</h2><p>Otomotiv yedek parça toptan satış ve dağıtım.</p>"
                               "<table class=\"bilgi\"><tr><td>Adres</td><td>%2</td></tr>"
                               "<tr><td>Telefon</td><td>%3</td></tr>"
                               "<tr><td>E-Posta</td><td>%4</td></tr></table>"
                               "<p>Bayilerimiz siparişlerini Kolvar Otomotiv B2B programı ile verebilir.</p>")
                    .arg(html(name), html(address), html(phone), html(mail)));
}

namespace {

// The account the page was opened for, and the errors of the last try.
QString paymentHeading(const QString &carino, const QString &firm, const QString &balance,
                       const QString &providerLine, const QStringList &errors)
{
    // providerLine is inserted without escaping, so it must already be markup. paymentForm escapes
    // the provider name inside it, and bankAmountForm passes fixed text.
    QString body = QStringLiteral("<h2>Sanal Pos ile Ödeme</h2>%1"
                                  "<table class=\"bilgi\"><tr><td>Firma</td><td id=\"firma\">%2</td></tr>"
                                  "<tr><td>Cari No</td><td id=\"carino\">%3</td></tr>"
                                  "<tr><td>Bakiye</td><td id=\"bakiye\">%4</td></tr></table>")
                       .arg(providerLine, html(firm), html(carino), html(balance));
    if (!errors.isEmpty()) {
        body += QStringLiteral("<div class=\"hata\"><ul>");
        for (const auto &e : errors)
            body += QStringLiteral("<li>%1</li>").arg(html(e));
        body += QStringLiteral("</ul></div>");
    }
    return body;
}

// The hidden fields send the account number, firm and balance back with each post, so the next
// page can show the same heading. The amount input has no value, so after an error it must be
// typed again.
QString accountFields(const QString &carino, const QString &firm, const QString &balance)
{
    return QStringLiteral(
               "<input type=\"hidden\" name=\"carino\" value=\"%1\">"
               "<input type=\"hidden\" name=\"firmasi\" value=\"%2\">"
               "<input type=\"hidden\" name=\"bakiye\" value=\"%3\">"
               "<label for=\"tutar\">Ödenecek Tutar (TL)</label><input id=\"tutar\" name=\"tutar\">")
        .arg(html(carino), html(firm), html(balance));
}

} // namespace

QString paymentForm(const QString &carino, const QString &firm, const QString &balance,
                    const QString &providerName, const QStringList &errors)
{
    QString body = paymentHeading(
        carino, firm, balance,
        QStringLiteral("<p class=\"test\">Ödeme sağlayıcı: <b>%1</b></p>").arg(html(providerName)), errors);
    // The card fields' maxlength values (23 for the number, 5 for MM/YY, 4 for the code) only
    // limit typing in the browser. autocomplete="off" asks the browser not to store what is typed.
    body += QStringLiteral("<form method=\"post\" action=\"/nirvokart.html\" autocomplete=\"off\">") +
            accountFields(carino, firm, balance) +
            QStringLiteral("<label for=\"kartsahibi\">Kart Sahibi</label>"
                           "<input id=\"kartsahibi\" name=\"kartsahibi\" maxlength=\"60\">"
                           "<label for=\"kartno\">Kart Numarası</label>"
                           "<input id=\"kartno\" name=\"kartno\" maxlength=\"23\" inputmode=\"numeric\">"
                           "<label for=\"sonkullanma\">Son Kullanma (AA/YY)</label>"
                           "<input id=\"sonkullanma\" name=\"sonkullanma\" maxlength=\"5\">"
                           "<label for=\"cvv\">Güvenlik Kodu</label>"
                           "<input id=\"cvv\" name=\"cvv\" maxlength=\"4\" inputmode=\"numeric\">"
                           "<button type=\"submit\">Ödeme Yap</button></form>");
    return page(QStringLiteral("Sanal Pos"), body);
}

QString bankAmountForm(const QString &carino, const QString &firm, const QString &balance,
                       const QStringList &errors)
{
    QString body = paymentHeading(carino, firm, balance,
                                  QStringLiteral("<p>Kart bilgilerinizi bankanın güvenli ödeme sayfasında "
                                                 "gireceksiniz.</p>"),
                                  errors);
    // This form posts to the same address as paymentForm but has no card inputs; the card is
    // entered later on the bank's page.
    body += QStringLiteral("<form method=\"post\" action=\"/nirvokart.html\" autocomplete=\"off\">") +
            accountFields(carino, firm, balance) +
            QStringLiteral("<button type=\"submit\">Devam</button></form>");
    return page(QStringLiteral("Sanal Pos"), body);
}

QString bankRedirect(const QString &firm, const QString &carino, const QString &amount,
                     const QString &bankUrl, const QList<QPair<QString, QString>> &fields)
{
    // The bank URL is escaped like any other value because it sits inside the form's action
    // attribute.
    QString body = QStringLiteral("<h2>Sanal Pos ile Ödeme</h2><table class=\"bilgi\">"
                                  "<tr><td>Firma</td><td>%1</td></tr><tr><td>Cari No</td><td>%2</td></tr>"
                                  "<tr><td>Tutar</td><td>%3 TL</td></tr></table>"
                                  "<p>Ödemeyi tamamlamak için bankanın güvenli ödeme sayfasına geçiniz.</p>"
                                  "<form id=\"banka\" method=\"post\" action=\"%4\">")
                       .arg(html(firm), html(carino), html(amount), html(bankUrl));
    // Each name/value pair becomes a hidden input, in the order given. Nothing is added, dropped
    // or reordered, so the fields reach the bank exactly as the caller prepared them.
    for (const auto &[name, value] : fields)
        body +=
            QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">").arg(html(name), html(value));
    body += QStringLiteral("<button type=\"submit\">Bankanın Ödeme Sayfasına Git</button></form>");
    return page(QStringLiteral("Sanal Pos"), body);
}

QString paymentUnavailable()
{
    return page(QStringLiteral("Sanal Pos"),
                QStringLiteral("<h2>Sanal Pos ile Ödeme</h2><p class=\"hata\">Sanal Pos hizmeti şu anda "
                               "kullanılamıyor. Ödemeniz için lütfen firmamızla iletişime geçiniz.</p>"));
}

QString paymentRefused(const QString &reason)
{
    return page(
        QStringLiteral("Sanal Pos"),
        QStringLiteral("<h2>Ödeme Tamamlanamadı</h2><p class=\"hata\" id=\"neden\">%1</p>"
                       "<p>Sanal Pos sayfasını programdan yeniden açarak tekrar deneyebilirsiniz.</p>")
            .arg(html(reason)));
}

// The sequence number gets its own integer arg() between the string calls, so it fills %4 and the
// escaped authorization code then fills %5.
QString paymentDone(const QString &firm, const QString &carino, const QString &amount, int sequenceNo,
                    const QString &authCode)
{
    return page(QStringLiteral("Ödeme Alındı"),
                QStringLiteral("<h2>Ödemeniz Alındı</h2><table class=\"bilgi\">"
                               "<tr><td>Firma</td><td>%1</td></tr><tr><td>Cari No</td><td>%2</td></tr>"
                               "<tr><td>Tutar</td><td>%3 TL</td></tr>"
                               "<tr><td>Sanal Pos Sıra No</td><td id=\"sirano\">%4</td></tr>"
                               "<tr><td>Onay Kodu</td><td>%5</td></tr></table>"
                               "<p>Makbuzunuzu programın Cari Ekstre bölümünden alabilirsiniz.</p>")
                    .arg(html(firm), html(carino), html(amount))
                    .arg(sequenceNo)
                    .arg(html(authCode)));
}

// Like the other pages this returns only the HTML text; the response status is set by the caller.
QString notFound()
{
    return page(QStringLiteral("Sayfa Bulunamadı"),
                QStringLiteral("<h2>Sayfa Bulunamadı</h2><p>İstediğiniz sayfa bu sunucuda yok.</p>"));
}

} // namespace kolvar::server::web
