#pragma once

#include <QString>

namespace kolvar::server {

// Timestamped, levelled lines on standard error for every thread.
// QT_MESSAGE_PATTERN and QT_LOGGING_RULES still apply.
void installServerLogging();

// "debug", "info", "warning" or "error": the least important messages
// logged. False for any other text.
bool setLogLevel(const QString &level);

} // namespace kolvar::server
