#pragma once

// Failed sign-ins counted per scope: kapsam 'm' a machine identifier, 'a' an
// address. The policy (how many failures lock for how long) is the caller's.

#include <QList>
#include <QString>

#include <optional>

namespace kolvar::server {

class Database;

struct SignInAttempts {
    int failures = 0;
    qint64 windowStart = 0; // seconds since the epoch
    qint64 lockedUntil = 0; // 0: not locked
};

// When the scope's lockout ends; 0 when it was never locked.
qint64 lockedUntil(const Database &db, const QString &scope, const QString &key);
// The scope's counters, locked for the rest of the transaction; a scope seen
// for the first time starts with no failures and its window at `now`.
std::optional<SignInAttempts> attemptsForUpdate(const Database &db, const QString &scope, const QString &key,
                                                qint64 now);
void saveAttempts(const Database &db, const QString &scope, const QString &key, const SignInAttempts &a);
// Forgets the scope's failures and lockout; false when it had none.
bool clearAttempts(const Database &db, const QString &scope, const QString &key);

struct CountedScope {
    QString scope; // "m" or "a"
    QString key;
    SignInAttempts attempts;
};
// Every scope with failures counted, locked ones first (latest end first).
QList<CountedScope> countedScopes(const Database &db);

} // namespace kolvar::server
