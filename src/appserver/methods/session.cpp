/*
 * Issues, finds, extends and closes login sessions stored by token hash, and guards method calls
 * with them. findSession rejects tokens that are empty, too long, past their expiry or over their
 * maximum age, and moves the expiry forward only when it has drifted by more than a minute.
 * requireSession caches the found session on the CallContext, so the guard and the body share one
 * lookup. installSessionGuard wraps every catalogue method except the public ones, implemented or
 * not, so the session is checked before any body runs.
 */
#include "session.h"

#include "authpassword.h"

#include <net/calldispatcher.h>
#include <storage/database.h>

#include <QDateTime>

namespace kolvar::server {

namespace {

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Extending on every call would turn each read into a write; a minute of
// slack is invisible against a twelve-hour lifetime.
constexpr qint64 kExtendAfterSeconds = 60;

const Database &requireDatabase()
{
    // Throws instead of returning null, so every caller gets a usable database.
    const Database *db = Database::instance();
    if (!db)
        throw MethodError(QStringLiteral("no database"));
    return *db;
}

} // namespace

// The session a call's token was found to belong to.
struct FoundSession {
    QString token;
    Session session;
};

qint64 sessionMaxAgeSeconds(const QString &setting)
{
    bool ok = false;
    const qint64 hours = setting.trimmed().toLongLong(&ok);
    // An unreadable value must not make sessions immortal.
    if (!ok || hours <= 0 || hours > 24 * 366)
        return kSessionMaxAgeDefaultHours * 3600;
    return hours * 3600;
}

QString noSessionMessage()
{
    return QStringLiteral("Oturum bulunamadı");
}

QString openSession(const Database &db, qint64 user, const QString &machineId)
{
    const QString token = newSessionToken();
    const qint64 now = nowSeconds();
    // Only the token's hash is stored; the plain token is returned to the caller this once.
    insertSession(db, tokenHash(token), user, machineId, now, now + kSessionLifetimeSeconds);
    return token;
}

std::optional<Session> findSession(const Database &db, const QString &token)
{
    // Empty tokens and tokens longer than 256 characters are refused before hashing or querying.
    if (token.isEmpty() || token.size() > 256)
        return std::nullopt;
    const QString hash = tokenHash(token);
    const qint64 now = nowSeconds();
    const auto stored = storedSession(db, hash);
    // A session ends at its sliding expiry or at its maximum age counted from creation, whichever
    // comes first.
    if (!stored || stored->expires <= now ||
        now - stored->created >= sessionMaxAgeSeconds(stored->maxHoursSetting))
        return std::nullopt;
    // Example with lifetime L: a session extended 30 seconds ago has expires = now - 30 + L, so
    // the gap is 30 and nothing is written; after 61 seconds the gap exceeds 60 and the expiry is
    // moved.
    if (now + kSessionLifetimeSeconds - stored->expires > kExtendAfterSeconds)
        extendSession(db, hash, now + kSessionLifetimeSeconds);
    return stored->session;
}

void closeSession(const Database &db, const QString &token)
{
    deleteSession(db, tokenHash(token));
}

const Session &requireSession(CallContext &call)
{
    // The cache is used only when it was made for the same token, so a context whose token changed
    // looks up again.
    if (call.found && call.found->token == call.session)
        return call.found->session;
    std::optional<Session> s = findSession(requireDatabase(), call.session);
    if (!s)
        throw MethodError(noSessionMessage());
    // The found session is stored in a shared object that later calls on this context reuse.
    call.found = std::make_shared<const FoundSession>(FoundSession{call.session, *s});
    return call.found->session;
}

bool mayActFor(const Session &session, qint64 carino)
{
    return mayActFor(requireDatabase(), session, carino);
}

bool isPublicMethod(const MethodDef &method)
{
    // Only these four names skip the guard, matched exactly and case-sensitively.
    static const char *const open[] = {"EchoString", "ReverseString", "BuyukGetir", "GirisDogrula"};
    for (const char *name : open) {
        if (qstrcmp(method.name, name) == 0)
            return true;
    }
    return false;
}

void installSessionGuard(MethodRegistry &registry)
{
    for (const MethodDef &method : methodCatalogue()) {
        if (isPublicMethod(method))
            continue;
        // Unimplemented methods are wrapped too, so a caller without a session gets the session
        // error before the not-implemented error.
        const MethodBody *existing = registry.body(&method);
        MethodBody inner = existing ? *existing : MethodBody();
        const MethodDef *def = &method;
        // Setting the wrapper replaces the stored body and clears any inline flag, so this must
        // run after all bodies and inline marks are registered; a body set later would replace the
        // guard.
        registry.set(method.name,
                     [inner, def](CallContext &call, const QList<WireValue> &inputs) -> CallResult {
                         requireSession(call);
                         if (!inner)
                             throw MethodError(notImplementedMessage(*def));
                         return inner(call, inputs);
                     });
    }
}

} // namespace kolvar::server
