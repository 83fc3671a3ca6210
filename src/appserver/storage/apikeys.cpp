/*
 * Keeps the integration API keys and the stored answers of idempotent POSTs. A secret made by
 * newSecret is returned once by addApiKey and kept only as its apiKeyHash, so apiCallerBySecret
 * finds a caller by hashing the secret it is given. Scopes are stored joined by commas and split
 * back by scopesFrom. For a POST, reserveApiOperation comes first. On Reserved the caller runs the
 * request, then calls finishApiOperation with the answer, or dropApiOperation when the run failed.
 */
#include "apikeys.h"

#include "database.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace kolvar::server {

namespace {

constexpr auto kSecretPrefix = QLatin1StringView("kvk_");

QString newSecret()
{
    // 8 × 4 = 32 random bytes from the system generator.
    std::array<quint32, 8> words{}; // 32 bytes
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), qsizetype(sizeof words));
    return kSecretPrefix + QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding |
                                                              QByteArray::OmitTrailingEquals));
}

QStringList scopesFrom(const QString &stored)
{
    // SkipEmptyParts turns an empty stored text into an empty list, not into one empty scope.
    return stored.split(u',', Qt::SkipEmptyParts);
}

} // namespace

QStringList apiScopes()
{
    return {QStringLiteral("import"), QStringLiteral("orders")};
}

bool isValidApiKeyName(const QString &name)
{
    // The size counts UTF-16 units, and the loop below admits only ASCII, so it is also the
    // character count.
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                           c == u'.' || c == u'_' || c == u'-';
        if (!plain)
            return false;
    }
    return true;
}

QString apiKeyHash(const QString &secret)
{
    // Lower-case hex of SHA-256 over the UTF-8 bytes. The same secret always gives the same text,
    // which is what the lookup matches.
    return QString::fromLatin1(QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<QString> addApiKey(const Database &db, const QString &name, const QStringList &scopes,
                                 qint64 now)
{
    const QString secret = newSecret();
    const QVariant added =
        Query(db,
              QStringLiteral(
                  "INSERT INTO api_anahtarlari (ad, anahtar_hash, kapsam, olusturma) VALUES (?, ?, ?, ?) "
                  "ON CONFLICT (ad) DO NOTHING RETURNING ad"),
              {name, apiKeyHash(secret), scopes.join(u','), now})
            .scalar();
    // On a taken name the insert does nothing and RETURNING yields no row, so the scalar is null.
    if (added.isNull())
        return std::nullopt;
    return secret;
}

QList<ApiKeyInfo> apiKeys(const Database &db)
{
    Query q(db, QStringLiteral(
                    "SELECT ad, kapsam, olusturma, son_kullanim, iptal FROM api_anahtarlari ORDER BY ad"));
    q.exec();
    QList<ApiKeyInfo> keys;
    while (q.next())
        keys.append({q.value(0).toString(), scopesFrom(q.value(1).toString()), q.value(2).toLongLong(),
                     q.value(3).toLongLong(), q.value(4).toInt() != 0});
    return keys;
}

bool revokeApiKey(const Database &db, const QString &name)
{
    // Because of iptal = 0, a second revoke changes no row and answers false.
    Query q(db, QStringLiteral("UPDATE api_anahtarlari SET iptal = 1 WHERE ad = ? AND iptal = 0"), {name});
    return q.numRowsAffected() > 0;
}

std::optional<ApiCaller> apiCallerBySecret(const Database &db, const QString &secret)
{
    if (!secret.startsWith(kSecretPrefix))
        return std::nullopt;
    Query q(db, QStringLiteral("SELECT ad, kapsam FROM api_anahtarlari WHERE anahtar_hash = ? AND iptal = 0"),
            {apiKeyHash(secret)});
    if (!q.next())
        return std::nullopt;
    return ApiCaller{q.value(0).toString(), scopesFrom(q.value(1).toString())};
}

void touchApiKey(const Database &db, const QString &name, qint64 now)
{
    // Written only when the stored time is more than 60 seconds old: with last use 1000, now 1050
    // leaves it alone and now 1061 writes.
    Query(db, QStringLiteral("UPDATE api_anahtarlari SET son_kullanim = ? WHERE ad = ? AND son_kullanim < ?"),
          {now, name, now - 60});
}

ApiOperation reserveApiOperation(const Database &db, const QString &key, const QString &requestHash,
                                 qint64 now, qint64 keepSeconds)
{
    // Expired operations are purged first, so a key older than keepSeconds is reserved anew below
    // instead of replayed.
    Query(db, QStringLiteral("DELETE FROM api_islemleri WHERE olusturma < ?"), {now - keepSeconds});
    // durum 0 marks a reservation: the first request is still running.
    const QVariant reserved =
        Query(db,
              QStringLiteral(
                  "INSERT INTO api_islemleri (anahtar, olusturma, istek_ozeti, durum) VALUES (?, ?, ?, 0) "
                  "ON CONFLICT (anahtar) DO NOTHING RETURNING anahtar"),
              {key, now, requestHash})
            .scalar();
    // A row came back, so this call made the reservation; the default ApiOperation outcome is
    // Reserved.
    if (!reserved.isNull())
        return {};
    Query q(db, QStringLiteral("SELECT istek_ozeti, durum, govde FROM api_islemleri WHERE anahtar = ?"),
            {key});
    if (!q.next()) // finished and dropped in between: a retry may run it
        return {ApiOperation::InProgress, 0, {}};
    // The same key with another request hash is refused rather than replayed.
    if (q.value(0).toString() != requestHash)
        return {ApiOperation::Mismatch, 0, {}};
    const int status = q.value(1).toInt();
    if (status == 0)
        return {ApiOperation::InProgress, 0, {}};
    return {ApiOperation::Replay, status, q.value(2).toString().toUtf8()};
}

void finishApiOperation(const Database &db, const QString &key, int status, const QByteArray &body)
{
    Query(db, QStringLiteral("UPDATE api_islemleri SET durum = ?, govde = ? WHERE anahtar = ?"),
          {status, QString::fromUtf8(body), key});
}

void dropApiOperation(const Database &db, const QString &key)
{
    // durum = 0 limits the delete to an unfinished reservation; a finished answer stays for
    // replay.
    Query(db, QStringLiteral("DELETE FROM api_islemleri WHERE anahtar = ? AND durum = 0"), {key});
}

} // namespace kolvar::server
