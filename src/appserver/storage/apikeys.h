#pragma once

// Keys of the integration API and the first answers of its repeated POSTs.
// A key's secret is shown once when it is made and kept only as its SHA-256
// hex, like a session token.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kolvar::server {

class Database;

// The scopes a key may carry: "import" (data in), "orders" (orders out and
// their states in).
QStringList apiScopes();

// Letters, digits, '.', '_' and '-', at most 64: names appear in audit
// rows and idempotency keys, where ':' separates them from what follows.
bool isValidApiKeyName(const QString &name);

struct ApiKeyInfo {
    QString name;
    QStringList scopes;
    qint64 created = 0;  // seconds since the epoch
    qint64 lastUsed = 0; // 0: never
    bool revoked = false;
};

struct ApiCaller {
    QString name;
    QStringList scopes;
    bool allows(const QString &scope) const { return scopes.contains(scope); }
};

// Adds a key and answers its secret ("kvk_" and 43 base64url characters);
// nullopt when the name is taken, revoked keys included. Names and scopes
// are the caller's to check.
std::optional<QString> addApiKey(const Database &db, const QString &name, const QStringList &scopes,
                                 qint64 now);
QList<ApiKeyInfo> apiKeys(const Database &db); // by name
// False when there is no such key or it was revoked already.
bool revokeApiKey(const Database &db, const QString &name);
// The caller a secret stands for; nullopt when unknown or revoked.
std::optional<ApiCaller> apiCallerBySecret(const Database &db, const QString &secret);
// Notes a use; written at most once a minute per key.
void touchApiKey(const Database &db, const QString &name, qint64 now);
QString apiKeyHash(const QString &secret);

// Idempotent POSTs. `key` is the key name, ':' and the Idempotency-Key
// header; `requestHash` the SHA-256 hex of the request (method, path,
// query, body).
struct ApiOperation {
    enum Outcome {
        Reserved,  // first of its kind: run it, then finish or drop it
        Replay,    // done before with the same request: answer status/body
        Mismatch,  // the key was used for another request
        InProgress // the first is still running
    };
    Outcome outcome = Reserved;
    int status = 0;
    QByteArray body;
};
// Also forgets operations older than `keepSeconds`.
ApiOperation reserveApiOperation(const Database &db, const QString &key, const QString &requestHash,
                                 qint64 now, qint64 keepSeconds = 24 * 3600);
void finishApiOperation(const Database &db, const QString &key, int status, const QByteArray &body);
// A reservation whose run failed (a server error): a retry runs again.
void dropApiOperation(const Database &db, const QString &key);

} // namespace kolvar::server
