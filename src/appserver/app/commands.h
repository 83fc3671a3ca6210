#pragma once

#include <QString>

#include <functional>
#include <memory>

class QCommandLineParser;
class QTextStream;

namespace kolvar::server {

class CommandLine;
class Database;
class MethodRegistry;
struct ServeSettings;

// The database a command works on: --db, else $KOLVAR_DB, else
// sqlite:kolvar.db in the working directory. Opened and migrated; nullptr
// with *error when that fails. Only `init` creates a schema: for any other
// command a URL without a Kolvar database is refused, nothing is created
// there, and *missing tells the caller (exit code 2).
enum class CreateSchema { No, Yes };
std::unique_ptr<Database> openCommandDatabase(const QString &url, QString *error,
                                              CreateSchema create = CreateSchema::No,
                                              bool *missing = nullptr);
// A mistyped URL must not look like an empty database.
inline constexpr int kExitNoDatabase = 2;
QString commandDatabaseUrl(const QCommandLineParser &parser);

// Attaches the bodies of the storage commands (init, seed-demo,
// register-machine, add-user, set-version, outbox, audit, check; the
// administrator's users, machines, sessions, lockouts and requests); their options
// are declared with the commands in CommandLine.
void installStorageCommands(CommandLine &commands);

// For the bodies of other command files: standard output, a failure
// message with exit code 1, and a body run on the command's database
// (storage failures become a message).
QTextStream &commandOutput();
int commandFailure(const QString &command, const QString &message);
int withCommandDatabase(const QString &command, const QCommandLineParser &parser,
                        const std::function<int(const Database &)> &body);

int runInit(const QCommandLineParser &parser);
int runSeedDemo(const QCommandLineParser &parser);
int runRegisterMachine(const QCommandLineParser &parser);
int runAddUser(const QCommandLineParser &parser);
int runSetVersion(const QCommandLineParser &parser);
int runOutbox(const QCommandLineParser &parser);
int runAudit(const QCommandLineParser &parser);
int runCheck(const QCommandLineParser &parser);

// For "serve": opens and migrates the database (refused, *exitCode 2, when
// there is none at the URL), makes it the process-wide
// one, gives every worker its own connection, registers the sign-in
// methods and `registerBusiness`'s bodies and finally the session guard.
// The database stays open until the process ends.
using BusinessRegistration = std::function<void(MethodRegistry &, Database &)>;
bool prepareStorageForServing(ServeSettings &settings, MethodRegistry &registry, QString *error,
                              const BusinessRegistration &registerBusiness, int *exitCode = nullptr);

} // namespace kolvar::server
