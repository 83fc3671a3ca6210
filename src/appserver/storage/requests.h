#pragma once

// Account and password requests (hesap_istekleri) sent from clients and the
// web form; the wished password only ever as a hash.

#include <QList>
#include <QString>

#include <optional>

namespace kolvar::server {

class Database;

struct AccountRequest {
    QString machineId, title, text, firm, address1, address2, district, city, phone, fax, taxOffice,
        taxNumber, contact, userName, passwordHash, mail, carrier;
    qint64 carino = 0; // 0: none
};

// Stores a request; its number.
qint64 saveAccountRequest(const Database &db, const AccountRequest &r, qint64 now);

struct RegisteredUser {
    QString name, mail;
    qint64 carino = 0;
};
// The user `user` when computer `machineId` is registered for them.
std::optional<RegisteredUser> userOfMachine(const Database &db, const QString &machineId, qint64 user);

// A stored request as the `requests` command lists it.
struct StoredRequest {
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
    QString passwordHash; // the wished password's hash; empty: none
};
// Oldest first; only the open ones unless `all`.
QList<StoredRequest> accountRequests(const Database &db, bool all);
// Request `no`, handled or not.
std::optional<StoredRequest> accountRequest(const Database &db, qint64 no);

// How a request was handled (hesap_istekleri.durum; 0: open).
enum class RequestOutcome { Approved = 1, Rejected = 2 };
// Marks an open request handled; false when it was handled already (by
// another administrator at the same time, say).
bool markRequestHandled(const Database &db, qint64 no, RequestOutcome outcome);

} // namespace kolvar::server
