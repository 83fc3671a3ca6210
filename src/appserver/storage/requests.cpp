#include "requests.h"

#include "database.h"

namespace kolvar::server {

namespace {
// The text columns are NOT NULL: an absent text is stored empty.
QVariant text(const QString &s)
{
    return s.isNull() ? QString(QLatin1StringView("")) : s;
}
} // namespace

qint64 saveAccountRequest(const Database &db, const AccountRequest &r, qint64 now)
{
    return Query(db,
                 QStringLiteral(
                     "INSERT INTO hesap_istekleri (olusturma, bilgisayarid, baslik, konu, firmaadi, adres1, "
                     "adres2, ilce, sehir, telefon, fax, vergidairesi, vergino, yetkili, kullaniciadi, "
                     "sifre_hash, mail, kargoambar, carino) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING sirano"),
                 {now, text(r.machineId), text(r.title), text(r.text), text(r.firm), text(r.address1),
                  text(r.address2), text(r.district), text(r.city), text(r.phone), text(r.fax),
                  text(r.taxOffice), text(r.taxNumber), text(r.contact), text(r.userName),
                  text(r.passwordHash), text(r.mail), text(r.carrier),
                  r.carino > 0 ? QVariant(r.carino) : QVariant()})
        .scalar()
        .toLongLong();
}

std::optional<RegisteredUser> userOfMachine(const Database &db, const QString &machineId, qint64 user)
{
    Query q(db,
            QStringLiteral(
                "SELECT u.adi, u.mail, u.carino FROM bilgisayarlar b JOIN kullanicilar u ON u.sirano = "
                "b.kullanici WHERE b.bilgisayarid = ? AND u.sirano = ?"),
            {machineId, user});
    if (!q.next())
        return std::nullopt;
    RegisteredUser u{q.value(0).toString(), q.value(1).toString().trimmed(), q.value(2).toLongLong()};
    q.raw().finish();
    return u;
}

} // namespace kolvar::server
