#pragma once

#include <QByteArray>
#include <QString>

namespace kolvar::server {

class CommandLine;

// notices, notice add|remove, ticker set, banner set|clear.
void installNoticeCommands(CommandLine &commands);

// The picture format named by a file's first bytes: "PNG", "JPEG", "GIF",
// "BMP", or empty when none of them.
QString pictureFormat(const QByteArray &bytes);

} // namespace kolvar::server
