/*
 * Builds a seeded test database with every business method behind the session guard and a session
 * per requested user, then runs method bodies directly with a local call context. The database is
 * installed as the global instance both on creation and before each call.
 */
#include "demomethods.h"

#include <demo/demodata.h>
#include <methods/authpassword.h>
#include <methods/businessmethods.h>
#include <methods/session.h>
#include <remote/methodcatalogue.h>
#include <storage/database.h>

#include <QHostAddress>

namespace kolvar::testing {

using namespace kolvar::server;

DemoMethods::~DemoMethods()
{
    // The registry goes first; the global instance is cleared only if it still points at this
    // database.
    m_registry.reset();
    if (Database::instance() == &m_t->db())
        Database::setInstance(nullptr);
    m_t->db().closeThreadConnection();
}

std::unique_ptr<DemoMethods> DemoMethods::create(const QString &backend, QString *why,
                                                 const QStringList &users)
{
    setFastPasswordHashing(true);
    std::unique_ptr<DemoMethods> d(new DemoMethods);
    d->m_t = TestDatabase::create(backend, why);
    if (!d->m_t)
        return nullptr;
    Database &db = d->m_t->db();
    demo::seedDemo(db, {120, 5, 12});
    Database::setInstance(&db);
    d->m_registry = std::make_unique<MethodRegistry>();
    registerBusinessMethods(*d->m_registry, db);
    installSessionGuard(*d->m_registry);
    for (const QString &user : users) {
        Query q(db, QStringLiteral("SELECT sirano FROM kullanicilar WHERE adi = ?"), {user});
        // An unknown user aborts the whole set-up, returning null with `why` naming that user.
        if (!q.next()) {
            *why = QStringLiteral("no demo user ") + user;
            return nullptr;
        }
        d->m_tokens.insert(user, openSession(db, q.value(0).toLongLong(), demo::demoMachineId(user)));
    }
    return d;
}

qint64 DemoMethods::carino(const QString &user)
{
    Query q(db(), QStringLiteral("SELECT carino FROM kullanicilar WHERE adi = ?"), {user});
    // 0 when the user has no row.
    return q.next() ? q.value(0).toLongLong() : 0;
}

CallResult DemoMethods::call(const char *method, const QString &user, const QList<WireValue> &in)
{
    // Installed again on each call, since another DemoMethods may have replaced the global
    // instance.
    Database::setInstance(&db());
    const MethodDef *m = findMethod(QString::fromLatin1(method));
    // An unknown method, or one without a body, throws logic_error naming the method.
    if (!m || !m_registry->body(m))
        throw std::logic_error(method);
    CallContext ctx;
    ctx.method = m;
    ctx.session = token(user);
    ctx.peer = QHostAddress::LocalHost;
    return (*m_registry->body(m))(ctx, in);
}

} // namespace kolvar::testing
