#pragma once

namespace kolvar::server {

class CommandLine;

// import KIND FILE: the back office's data into the database.
void installImportCommands(CommandLine &commands);

} // namespace kolvar::server
