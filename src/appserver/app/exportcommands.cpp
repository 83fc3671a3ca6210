#include "exportcommands.h"

#include "commandline.h"
#include "commands.h"

#include <exchange/orderexport.h>
#include <storage/database.h>
#include <storage/handover.h>

#include <QCommandLineParser>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <sys/stat.h>
#include <unistd.h>

namespace kolvar::server {

namespace {

using exchange::OrderFormat;

// Standard output, flushed; synced too when it is a file, so that a
// redirected export is on disk before its orders are marked.
bool writeToStdout(const QList<HandoverOrder> &orders, OrderFormat format, QString *error)
{
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly) || !exchange::writeOrders(orders, format, out, error)) {
        if (error->isEmpty())
            *error = out.errorString();
        return false;
    }
    if (!out.flush()) {
        *error = out.errorString();
        return false;
    }
    struct stat st {
    };
    if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(STDOUT_FILENO) != 0) {
        *error = QStringLiteral("cannot sync standard output");
        return false;
    }
    return true;
}

// The hand-over happens exactly once from the back office's side only if it
// matches orders by number: the file is complete and on disk before any
// order in it is marked, so a failure in between sends them again.
int runExport(const QCommandLineParser &parser)
{
    const QString command = QStringLiteral("export");
    if (parser.positionalArguments().value(0) != u"orders")
        return commandFailure(command, QStringLiteral("needs what to export: export orders"));
    const QString file = parser.value(QStringLiteral("out"));
    QString formatName = parser.value(QStringLiteral("format")).toLower();
    if (formatName.isEmpty()) {
        const QString suffix = QFileInfo(file).suffix().toLower();
        formatName = exchange::orderFormat(suffix) ? suffix : QStringLiteral("csv");
    }
    const std::optional<OrderFormat> format = exchange::orderFormat(formatName);
    if (!format)
        return commandFailure(command, QStringLiteral("--format takes csv, json or xlsx"));
    if (*format == OrderFormat::Xlsx && file.isEmpty())
        return commandFailure(command, QStringLiteral("xlsx needs --out FILE"));
    HandoverFilter filter;
    filter.onlyNew = parser.isSet(QStringLiteral("new"));
    if (parser.isSet(QStringLiteral("since"))) {
        const QDate day = QDate::fromString(parser.value(QStringLiteral("since")), Qt::ISODate);
        if (!day.isValid())
            return commandFailure(command, QStringLiteral("--since needs a day as YYYY-MM-DD"));
        filter.since = day.toString(Qt::ISODate);
    }
    const bool mark = parser.isSet(QStringLiteral("mark"));
    // Orders in a file that is replaced are lost if the back office has not
    // read it yet: a marking export never overwrites.
    if (mark && !file.isEmpty() && QFileInfo::exists(file))
        return commandFailure(command,
                              QStringLiteral("%1 exists already; --mark writes a new file only").arg(file));
    return withCommandDatabase(command, parser, [&](const Database &db) {
        const QList<HandoverOrder> orders = handoverOrders(db, filter);
        QString error;
        const bool written = file.isEmpty() ? writeToStdout(orders, *format, &error)
                                            : exchange::writeOrdersFile(orders, *format, file, &error);
        if (!written)
            return commandFailure(command, error + QStringLiteral("; no order marked"));
        qsizetype lines = 0;
        QList<qint64> idnos;
        for (const HandoverOrder &o : orders) {
            lines += o.satirlar.size();
            idnos << o.idno;
        }
        const QString target = file.isEmpty() ? QStringLiteral("standard output") : file;
        QString summary =
            QStringLiteral("exported %1 orders (%2 lines) to %3").arg(orders.size()).arg(lines).arg(target);
        if (mark) {
            try {
                const int marked = markHandedOver(db, idnos, QDateTime::currentSecsSinceEpoch(),
                                                  QStringLiteral("export %1").arg(target));
                summary += QStringLiteral("; marked %1 handed over").arg(marked);
            } catch (const StorageError &e) {
                return commandFailure(command, summary +
                                                   QStringLiteral(", but none marked handed over (they "
                                                                  "come again next time): ") +
                                                   e.message());
            }
        }
        QTextStream(stderr) << summary << Qt::endl;
        return 0;
    });
}

} // namespace

void installExportCommands(CommandLine &commands)
{
    commands.setHandler(QStringLiteral("export"), runExport);
}

} // namespace kolvar::server
