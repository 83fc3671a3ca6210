#pragma once

// hesap_istekleri: requests for a user account (from the web form) and
// password changes (from clients), handled by a person.

#include <QList>
#include <QPair>
#include <QString>

namespace kolvar::server {

class Database;

// Stores a request from the web form. `fields` name text columns of the
// request (firmaadi, yetkili, telefon, …); an unknown column is a
// programming error (std::logic_error). Returns the request's number.
int insertAccountRequest(const Database &db, qint64 created, const QString &machineId, const QString &title,
                         const QList<QPair<QString, QString>> &fields);

struct AccountRequest {
    qint64 sirano = 0;
    qint64 created = 0; // seconds since the epoch
    QString machineId;
    QString title;
    QString subject;
    QString firm;
    QString contact;
    QString phone;
    QString mail;
    QString userName;
    QString city;
    QString district;
    QString address1;
    QString address2;
    QString taxOffice;
    QString taxNumber;
    QString cargoDepot;
    qint64 carino = 0;
    bool handled = false;
};
// Oldest first; only the open ones unless `all`.
QList<AccountRequest> accountRequests(const Database &db, bool all);

} // namespace kolvar::server
