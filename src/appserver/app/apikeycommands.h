#pragma once

namespace kolvar::server {

class CommandLine;

// api-key add|list|revoke.
void installApiKeyCommands(CommandLine &commands);

} // namespace kolvar::server
