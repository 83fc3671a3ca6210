/*
 * Stores and lists the rows of hesap_istekleri. insertAccountRequest builds its INSERT from three
 * fixed columns plus the caller's fields, binding the values in the same order as the column
 * names, and returns the new row's sirano. accountRequests reads the rows back in sirano order and
 * maps each selected column by position into an AccountRequest.
 */
#include "accountrequests.h"

#include "database.h"

#include <stdexcept>

namespace kolvar::server {

int insertAccountRequest(const Database &db, qint64 created, const QString &machineId, const QString &title,
                         const QList<QPair<QString, QString>> &fields)
{
    // Column names go into the statement's text: only these.
    static const QStringList textColumns = {
        QStringLiteral("konu"),    QStringLiteral("firmaadi"),  QStringLiteral("adres1"),
        QStringLiteral("adres2"),  QStringLiteral("ilce"),      QStringLiteral("sehir"),
        QStringLiteral("telefon"), QStringLiteral("fax"),       QStringLiteral("vergidairesi"),
        QStringLiteral("vergino"), QStringLiteral("yetkili"),   QStringLiteral("kullaniciadi"),
        QStringLiteral("mail"),    QStringLiteral("kargoambar")};
    QString columns = QStringLiteral("olusturma, bilgisayarid, baslik");
    QString marks = QStringLiteral("?, ?, ?");
    QList<QVariant> binds = {created, machineId, title};
    for (const auto &kv : fields) {
        // Only names from textColumns ever reach the SQL text; every value goes through a bind.
        if (!textColumns.contains(kv.first))
            throw std::logic_error("hesap_istekleri has no text column " + kv.first.toStdString());
        columns += QStringLiteral(", ") + kv.first;
        marks += QStringLiteral(", ?");
        binds << (kv.second.isNull() ? QString(QLatin1StringView("")) : kv.second); // columns are NOT NULL
    }
    // The insert runs inside a transaction, which is committed only after the new number has been
    // read.
    Transaction tx(db);
    int no = 0;
    {
        // %1 and %2 grow together with one "?" per column, so their counts always match binds:
        // three fixed ones plus one per field.
        Query q(db, QStringLiteral("INSERT INTO hesap_istekleri (%1) VALUES (%2) RETURNING sirano")
                        .arg(columns, marks));
        for (const auto &b : binds)
            q.bind(b);
        no = q.exec().scalar().toInt();
    } // the statement must be finished before COMMIT on SQLite
    tx.commit();
    return no;
}

QList<AccountRequest> accountRequests(const Database &db, bool all)
{
    // The value indexes below follow this select list, so a column added or moved here must move
    // there too. carino comes back as 0 when it is NULL.
    Query q(db, QStringLiteral("SELECT sirano, olusturma, bilgisayarid, baslik, konu, firmaadi, yetkili, "
                               "telefon, mail, kullaniciadi, sehir, ilce, adres1, adres2, vergidairesi, "
                               "vergino, kargoambar, COALESCE(carino, 0), durum FROM hesap_istekleri ") +
                    (all ? QString() : QStringLiteral("WHERE durum = 0 ")) +
                    QStringLiteral("ORDER BY sirano"));
    q.exec();
    QList<AccountRequest> list;
    while (q.next()) {
        AccountRequest r;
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
        // Any nonzero durum counts as handled.
        r.handled = q.value(18).toInt() != 0;
        list.append(r);
    }
    return list;
}

} // namespace kolvar::server
