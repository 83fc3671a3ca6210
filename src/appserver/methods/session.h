#pragma once

#include "methodregistry.h"

#include <storage/users.h>

#include <QString>

#include <optional>

namespace kolvar::server {

class Database;

// Sessions live twelve hours after their last use, and however busy, no
// longer than the setting session_max_hours after their sign-in.
constexpr qint64 kSessionLifetimeSeconds = 12 * 3600;
constexpr qint64 kSessionMaxAgeDefaultHours = 7 * 24;
// The absolute lifetime the setting's text gives; the default when it is
// empty or not a number of hours from 1 to a year.
qint64 sessionMaxAgeSeconds(const QString &setting);

// Issues a token for the user and stores its hash; answers the token.
QString openSession(const Database &db, qint64 user, const QString &machineId);
// The session of a token, extending its lifetime; nullopt when the token is
// unknown, expired or its user is no longer active.
std::optional<Session> findSession(const Database &db, const QString &token);
void closeSession(const Database &db, const QString &token);

// The text every call without a valid session is answered with.
QString noSessionMessage();

// The calling session; throws MethodError "Oturum bulunamadı" when there is
// none. Looked up once per call (Database::instance()); later calls for the
// same token answer the record the first one found.
const Session &requireSession(CallContext &call);

// mayActFor() on Database::instance().
bool mayActFor(const Session &session, qint64 carino);

// Every method except these four needs a session.
bool isPublicMethod(const MethodDef &method);

// Wraps every registered body of a non-public method so that it runs only
// with a valid session; methods without a body get one that answers
// "Oturum bulunamadı" before anything else. Call after all bodies are set.
void installSessionGuard(MethodRegistry &registry);

} // namespace kolvar::server
