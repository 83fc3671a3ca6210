/*
 * Sends every Qt log message, from any thread, to standard error as one line made of a timestamp,
 * a level and the category. setLogLevel picks the least important level logged by replacing the
 * category filter rules.
 */
#include "logging.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace kolvar::server {

namespace {

// Formats the message with the pattern set up in installServerLogging, adds the newline and writes
// it.
void writeLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QByteArray line = qFormatLogMessage(type, context, message).toUtf8();
    line.append('\n');
    // One fwrite per line: stdio's lock keeps lines of different threads whole.
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    // Flushed so that a fatal line is out before Qt ends the process.
    if (type == QtFatalMsg)
        std::fflush(stderr);
}

} // namespace

void installServerLogging()
{
    // Each level word is padded to five characters ("INFO ", "WARN ", "DEBUG"), so the category
    // column lines up.
    qSetMessagePattern(
        QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} "
                       "%{if-debug}DEBUG%{endif}%{if-info}INFO %{endif}%{if-warning}WARN %{endif}"
                       "%{if-critical}ERROR%{endif}%{if-fatal}FATAL%{endif} "
                       "[%{category}] %{message}"));
    qInstallMessageHandler(writeLine);
}

bool setLogLevel(const QString &level)
{
    // Qt's own debug categories stay quiet even at "debug".
    static const QList<QPair<QString, QString>> rules = {
        {QStringLiteral("debug"), QStringLiteral("kolvar.*.debug=true")},
        {QStringLiteral("info"), QStringLiteral("kolvar.*.debug=false")},
        {QStringLiteral("warning"), QStringLiteral("*.debug=false\n*.info=false")},
        {QStringLiteral("error"), QStringLiteral("*.debug=false\n*.info=false\n*.warning=false")},
    };
    // The name is compared without case, so "Warning" matches. The chosen rule replaces the
    // earlier filter rules; "warning" turns off debug and info for every category.
    for (const auto &[name, rule] : rules) {
        if (level.compare(name, Qt::CaseInsensitive) == 0) {
            QLoggingCategory::setFilterRules(rule);
            return true;
        }
    }
    return false;
}

} // namespace kolvar::server
