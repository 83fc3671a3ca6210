#pragma once

// Users, their sessions and the customer accounts they may act for.

#include <QString>

#include <optional>

namespace kolvar::server {

class Database;

// The signed-in user behind a call's session token.
struct Session {
    qint64 user = 0;     // kullanicilar.sirano
    QString userName;    // kullanicilar.adi
    int musteriTipi = 0; // 1 and 2: sales representative
    qint64 carino = 0;   // the user's own customer account (0: none)
    qint64 saticiNo = 0; // the representative's number (0: none)
    QString machineId;

    bool isRepresentative() const { return musteriTipi == 1 || musteriTipi == 2; }
    // Type 2 is the sales manager: it works for every account of the
    // distributor; type 1 for the accounts that name it as representative.
    bool servesAllAccounts() const { return musteriTipi == 2; }
};

// Stores a session under the hash of its token, sweeping expired ones.
void insertSession(const Database &db, const QString &hash, qint64 user, const QString &machineId, qint64 now,
                   qint64 expires);
// The session stored under `hash` whose user is active, with its expiry
// (seconds since the epoch).
std::optional<std::pair<Session, qint64>> storedSession(const Database &db, const QString &hash);
void extendSession(const Database &db, const QString &hash, qint64 expires);
void deleteSession(const Database &db, const QString &hash);

// True when the session's user may read and change the data of customer
// account `carino`: the dealer's own account; for a type 1 representative
// every account whose representative they are; for type 2 every account.
bool mayActFor(const Database &db, const Session &session, qint64 carino);

// A condition over a column holding an account number that admits exactly
// the accounts the session may act for, e.g.
//   "SELECT ... FROM siparisler WHERE " + accountScope(s, "siparisler.carino")
// Only numbers from the session go into the text.
QString accountScope(const Session &session, const QString &column);

// The user a computer is registered for, with their customer account and
// representative ("" and 0 where there is none).
struct MachineUser {
    qint64 user = 0;
    QString name;
    int musteriTipi = 0;
    int aktif = 0;
    QString mail;
    qint64 carino = 0;
    QString carikod;
    QString cariAdi;
    qint64 saticiNo = 0;
    QString saticiAdi;
    QString saticiMail;
    QString saticiTelefon;
};
std::optional<MachineUser> machineUser(const Database &db, const QString &machineId);

struct UserCredentials {
    QString name;
    QString passwordHash;
    int aktif = 0;
};
std::optional<UserCredentials> userCredentials(const Database &db, qint64 user);

struct NamedUser {
    qint64 user = 0;
    qint64 carino = 0;
    int musteriTipi = 0;
};
std::optional<NamedUser> userByName(const Database &db, const QString &name);

// Registers the computer for `user`, replacing an earlier registration.
void registerMachine(const Database &db, const QString &machineId, qint64 user, qint64 now);

bool accountExists(const Database &db, qint64 carino);

struct NewUser {
    QString name;
    QString passwordHash;
    int musteriTipi = 0;
    qint64 carino = 0;           // 0: none
    bool representative = false; // gets a representative number of their own
};
struct AddedUser {
    enum Outcome { Added, NoAccount, NameTaken } outcome = Added;
    qint64 user = 0;
    qint64 saticiNo = 0;
};
AddedUser addUser(const Database &db, const NewUser &u);

} // namespace kolvar::server
