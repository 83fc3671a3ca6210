#pragma once

namespace kolvar::server {

class CommandLine;

// export orders: the orders for the back office as CSV, JSON or XLSX.
void installExportCommands(CommandLine &commands);

} // namespace kolvar::server
