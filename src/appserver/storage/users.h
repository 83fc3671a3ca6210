#pragma once

// Users, their sessions and the customer accounts they may act for.

#include <QList>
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
// The session stored under `hash` whose user is active, with its times
// (seconds since the epoch) and the setting session_max_hours as stored.
struct StoredSession {
    Session session;
    qint64 created = 0;
    qint64 expires = 0;
    QString maxHoursSetting; // empty when not set
};
std::optional<StoredSession> storedSession(const Database &db, const QString &hash);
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
    QString mail;
};
struct AddedUser {
    enum Outcome { Added, NoAccount, NameTaken } outcome = Added;
    qint64 user = 0;
    qint64 saticiNo = 0;
};
AddedUser addUser(const Database &db, const NewUser &u);

// ---- administration (the users, machines and sessions commands)

struct UserInfo {
    qint64 user = 0;
    QString name;
    int musteriTipi = 0;
    qint64 carino = 0; // 0: none
    QString carikod;
    QString cariAdi;
    qint64 saticiNo = 0;
    bool active = false;       // kullanicilar.aktif
    bool accountActive = true; // false when the account is withdrawn
    QString mail;
    int machines = 0;
    int sessions = 0; // not yet expired
};
struct UserFilter {
    qint64 carino = 0;    // 0: every account
    int musteriTipi = -1; // -1: every kind
    bool inactiveOnly = false;
};
// By name; sessions counted as live at `now`.
QList<UserInfo> listUsers(const Database &db, const UserFilter &filter, qint64 now);
std::optional<UserInfo> userInfo(const Database &db, const QString &name, qint64 now);

// The account whose code (carikod) is `code`, else whose number it is; 0
// when there is none.
qint64 accountByCode(const Database &db, const QString &code);

// Sets kullanicilar.aktif; disabling also ends the user's sessions. Part
// of the caller's transaction.
void setUserActive(const Database &db, qint64 user, bool active);
// Stores a new password hash and ends every session of the user, so a
// password that got out stops working everywhere at once.
void setUserPassword(const Database &db, qint64 user, const QString &passwordHash);
// A representative kind (1, 2) gets a representative number of their own
// when the user has none yet.
void setUserKind(const Database &db, qint64 user, int musteriTipi);

struct MachineInfo {
    QString machineId;
    qint64 user = 0;
    QString userName;
    qint64 carino = 0;
    qint64 registered = 0; // seconds since the epoch; 0: unknown
    qint64 lastSignIn = 0; // 0: never
    QString lastAddress;
};
// By user name, then identifier; only the user's when `userName` is given.
QList<MachineInfo> listMachines(const Database &db, const QString &userName);
// Removes the registration and the sessions opened from the computer;
// false when it was not registered.
bool unregisterMachine(const Database &db, const QString &machineId);
// A successful sign-in from the computer, for the machines list.
void recordMachineSignIn(const Database &db, const QString &machineId, qint64 now, const QString &address);

struct SessionInfo {
    QString tokenHash;
    qint64 user = 0;
    QString userName;
    QString machineId;
    qint64 created = 0;
    qint64 expires = 0;
};
// The sessions not yet expired at `now`, oldest first; only the user's
// when `user` is not 0.
QList<SessionInfo> listSessions(const Database &db, qint64 user, qint64 now);
// Ends the sessions of `user` (0: of everyone); how many there were.
int endSessions(const Database &db, qint64 user);

} // namespace kolvar::server
