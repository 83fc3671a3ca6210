#pragma once

#include <QString>

namespace kolvar::server {

class CommandLine;

// The administrator's commands: users, machines, sessions, lockouts and
// requests (list, approve, reject).
void installAdminCommands(CommandLine &commands);

// Who runs a management command, for the audit trail: "cli:" and the user
// who called sudo, else the login name.
QString commandActor();

} // namespace kolvar::server
