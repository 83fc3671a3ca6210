/*
 * Registers three mail methods that each require a session: a password-change or new-account
 * request, a free message to the account's representative, and a forgotten-password request.
 * formOku reads the shared form inputs into an AccountRequest, and alanlar turns one into the
 * labelled fields of the mail body. Mails are queued through enqueueMail, not sent during the
 * call. Both request methods save a request row and queue the mail inside one Transaction, so the
 * two writes are committed together at tx.commit().
 */
#include "authpassword.h"
#include "methodregistry.h"
#include "session.h"
#include "yontemaileleri.h"
#include "yontemdestek.h"

#include <mail/mailtext.h>
#include <storage/database.h>
#include <storage/outbox.h>
#include <storage/requests.h>
#include <storage/settings.h>

#include <QDateTime>

namespace kolvar::server {

namespace {

// The fields both forms send, by their catalogue names.
AccountRequest formOku(const Girdiler &g)
{
    // Each field is read by its catalogue input name; the password input "sifre" is not read here,
    // so each caller decides what to do with it.
    AccountRequest r;
    r.machineId = g.metin("idsi");
    r.title = g.metin("baslik");
    r.firm = g.metin("firmaadi");
    r.address1 = g.metin("adres1");
    r.address2 = g.metin("adres2");
    r.district = g.metin("ilce");
    r.city = g.metin("sehir");
    r.phone = g.metin("telefon");
    r.fax = g.metin("fax");
    r.taxOffice = g.metin("vd");
    r.taxNumber = g.metin("vn");
    r.contact = g.metin("yetkili");
    r.userName = g.metin("kullaniciadi");
    r.mail = g.metin("mail");
    r.carrier = g.metin("kargoambar");
    return r;
}

// The mail's fields: never the typed password.
MailFields alanlar(const AccountRequest &r)
{
    // passwordHash and carino are left out, so neither reaches the mail text.
    return {{QStringLiteral("Firma Adı"), r.firm},
            {QStringLiteral("Adres"), r.address1},
            {QStringLiteral("Adres 2"), r.address2},
            {QStringLiteral("İlçe"), r.district},
            {QStringLiteral("Şehir"), r.city},
            {QStringLiteral("Telefon"), r.phone},
            {QStringLiteral("Fax"), r.fax},
            {QStringLiteral("Vergi Dairesi"), r.taxOffice},
            {QStringLiteral("Vergi No"), r.taxNumber},
            {QStringLiteral("Yetkili"), r.contact},
            {QStringLiteral("Kullanıcı"), r.userName},
            {QStringLiteral("Mail"), r.mail},
            {QStringLiteral("Kargo / Ambar"), r.carrier},
            {QStringLiteral("Bilgisayar ID"), r.machineId}};
}

} // namespace

void registerPostaYontemleri(MethodRegistry &r, Database &db)
{
    // A request (password change, new account): kept as a request row with
    // the wished password only as a hash, and mailed to the distributor.
    r.set("MailGonserCari", [&db](CallContext &ctx, const QList<WireValue> &in) {
        // Without a valid session this throws MethodError before anything is read or written.
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        AccountRequest istek = formOku(g);
        const QString sifre = g.metin("sifre");
        // An empty typed password is kept empty rather than hashed, so no hash of an empty string
        // is stored.
        istek.passwordHash = sifre.isEmpty() ? QString() : hashPassword(sifre);
        // The request is tied to the session's account, never to an account number sent by the
        // caller.
        istek.carino = s.carino;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        Transaction tx(db);
        saveAccountRequest(db, istek, now);
        enqueueMail(db, requestMailRecipient(db), mailSubject(istek.title, istek.firm),
                    mailBody(QStringLiteral("Yeni istek. Şifre istek kaydında saklıdır."), alanlar(istek)),
                    s.carino, now);
        tx.commit();
        return sonuc(qint64(1));
    });
    // Free mail to the account's representative.
    r.set("MailGonserCariNormal", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        const AccountRequest f = formOku(g);
        const QString konu = g.metin("konu");
        // A title or subject that is blank or only whitespace answers 0 and queues nothing.
        if (f.title.trimmed().isEmpty() || konu.trimmed().isEmpty())
            return sonuc(qint64(0));
        // Recipient order: the account's representative, then the mail_mesaj setting, with
        // requestMailRecipient(db) passed as that setting's default.
        QString alici = representativeMail(db, s.carino);
        if (alici.isEmpty())
            alici = readSetting(db, QStringLiteral("mail_mesaj"), requestMailRecipient(db));
        // One write only, so no transaction is opened here.
        enqueueMail(db, alici, mailSubject(kMailKindMessage, f.firm, f.title),
                    mailBody(commaTextLines(konu), alanlar(f)), s.carino, QDateTime::currentSecsSinceEpoch());
        return sonuc(qint64(1));
    });
    // A forgotten password: a request row the distributor acts on; the
    // answer says whether the user has a mail address to be reached at.
    r.set("SifremiUnuttum", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        AccountRequest istek;
        istek.machineId = g.metin("idsi");
        // The user is matched by machine id together with the session's user; no match answers
        // false with out value 0 and writes nothing.
        const std::optional<RegisteredUser> u = userOfMachine(db, istek.machineId, s.user);
        if (!u)
            return sonuc(false, {qint64(0)});
        istek.title = kMailKindForgotten;
        istek.userName = u->name;
        istek.mail = u->mail;
        // The request row carries the found user's account, while the mail below is queued under
        // the session's account.
        istek.carino = u->carino;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        Transaction tx(db);
        saveAccountRequest(db, istek, now);
        enqueueMail(db, requestMailRecipient(db), mailSubject(kMailKindForgotten, u->name),
                    mailBody({}, {{QStringLiteral("Kullanıcı"), u->name},
                                  {QStringLiteral("Bilgisayar ID"), istek.machineId},
                                  {QStringLiteral("Mail"), u->mail}}),
                    s.carino, now);
        tx.commit();
        // The out value is 1 when the user has a mail address on file and 0 when it is empty; the
        // request and mail are saved in both cases.
        return sonuc(true, {qint64(u->mail.isEmpty() ? 0 : 1)});
    });
}

} // namespace kolvar::server
