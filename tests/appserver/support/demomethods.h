#pragma once

// The demo data on a fresh database of one backend, every business method
// behind the session guard, and a session for each demo user asked for:
// tests call the method bodies as the front would.

#include "testdatabase.h"

#include <methods/methodregistry.h>

#include <QHash>
#include <QStringList>

#include <memory>

namespace kolvar::testing {

class DemoMethods
{
public:
    ~DemoMethods();

    // nullptr with *why when the backend is not available or fails.
    static std::unique_ptr<DemoMethods> create(const QString &backend, QString *why,
                                               const QStringList &users);

    kolvar::server::Database &db() { return m_t->db(); }
    QString token(const QString &user) const { return m_tokens.value(user); }
    // The user's account.
    qint64 carino(const QString &user);

    // Calls `method` in `user`'s session; MethodError escapes.
    kolvar::server::CallResult call(const char *method, const QString &user, const QList<WireValue> &in);

private:
    DemoMethods() = default;
    std::unique_ptr<TestDatabase> m_t;
    std::unique_ptr<kolvar::server::MethodRegistry> m_registry;
    QHash<QString, QString> m_tokens;
};

} // namespace kolvar::testing
