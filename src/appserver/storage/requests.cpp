/*
 * Stores account requests in hesap_istekleri and reads them back for administrators, and checks
 * that a computer is registered to a given user. The two readers share kRequestColumns and
 * readRequests. markRequestHandled moves a request out of the open state exactly once.
 */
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
    // Gives no row both when the computer is not registered and when it is registered to a
    // different user.
    if (!q.next())
        return std::nullopt;
    RegisteredUser u{q.value(0).toString(), q.value(1).toString().trimmed(), q.value(2).toLongLong()};
    // Only the first row is needed, so the active result is released here instead of being left
    // open.
    q.raw().finish();
    return u;
}

namespace {

// The trailing space lets callers append WHERE or ORDER BY directly. The column order must match
// the value indexes used in readRequests.
const QString kRequestColumns = QStringLiteral(
    "SELECT sirano, olusturma, bilgisayarid, baslik, konu, firmaadi, yetkili, telefon, mail, kullaniciadi, "
    "sehir, ilce, adres1, adres2, vergidairesi, vergino, kargoambar, COALESCE(carino, 0), durum, sifre_hash "
    "FROM hesap_istekleri ");

QList<StoredRequest> readRequests(Query &q)
{
    QList<StoredRequest> list;
    while (q.next()) {
        StoredRequest r;
        r.sirano = q.value(0).toLongLong();
        r.created = q.value(1).toLongLong();
        r.machineId = q.value(2).toString();
        r.title = q.value(3).toString();
        r.subject = q.value(4).toString();
        r.firm = q.value(5).toString();
        r.contact = q.value(6).toString();
        r.phone = q.value(7).toString();
        r.mail = q.value(8).toString();
        r.userName = q.value(9).toString();
        r.city = q.value(10).toString();
        r.district = q.value(11).toString();
        r.address1 = q.value(12).toString();
        r.address2 = q.value(13).toString();
        r.taxOffice = q.value(14).toString();
        r.taxNumber = q.value(15).toString();
        r.cargoDepot = q.value(16).toString();
        r.carino = q.value(17).toLongLong();
        // A non-zero durum (1 approved, 2 rejected) counts as handled.
        r.handled = q.value(18).toInt() != 0;
        r.passwordHash = q.value(19).toString();
        list.append(r);
    }
    return list;
}

} // namespace

QList<StoredRequest> accountRequests(const Database &db, bool all)
{
    Query q(db, kRequestColumns + (all ? QString() : QStringLiteral("WHERE durum = 0 ")) +
                    QStringLiteral("ORDER BY sirano"));
    q.exec();
    return readRequests(q);
}

std::optional<StoredRequest> accountRequest(const Database &db, qint64 no)
{
    Query q(db, kRequestColumns + QStringLiteral("WHERE sirano = ?"), {no});
    const QList<StoredRequest> list = readRequests(q);
    // Empty when no request has that sirano.
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

bool markRequestHandled(const Database &db, qint64 no, RequestOutcome outcome)
{
    // The durum = 0 condition makes handling a one-time change. If two administrators act at once,
    // the second update matches no row and returns false.
    return Query(db, QStringLiteral("UPDATE hesap_istekleri SET durum = ? WHERE sirano = ? AND durum = 0"),
                 {int(outcome), no})
               .numRowsAffected() > 0;
}

} // namespace kolvar::server
