#include "importcommands.h"

#include "commandline.h"
#include "commands.h"

#include <exchange/importer.h>
#include <storage/database.h>

#include <QCommandLineParser>
#include <QFile>
#include <QTextStream>

namespace kolvar::server {

namespace {

using exchange::ImportRejection;
using exchange::ImportReport;

// How many rejections are printed; the rest are counted (and all of them
// go to --report).
constexpr int kShownRejections = 50;

QString csvField(const QString &s)
{
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

bool writeReport(const QString &path, const ImportReport &r, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = f.errorString();
        return false;
    }
    QTextStream out(&f);
    out << "line;column;value;reason\n";
    for (const ImportRejection &x : r.rejections)
        out << x.line << ';' << csvField(x.column) << ';' << csvField(x.value) << ';' << csvField(x.reason)
            << '\n';
    out.flush();
    if (f.error() != QFileDevice::NoError) {
        *error = f.errorString();
        return false;
    }
    return true;
}

int runImport(const QCommandLineParser &parser)
{
    const QStringList args = parser.positionalArguments();
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "kolvar-server import: usage: import KIND FILE --db URL (KIND one of: "
            << exchange::importKinds().join(QLatin1String(", ")) << ")\n";
        return 2;
    }
    exchange::ImportOptions o;
    o.kind = args.at(0);
    o.fileName = args.at(1);
    o.dryRun = parser.isSet(QStringLiteral("dry-run"));
    o.skipBadRows = parser.isSet(QStringLiteral("skip-bad-rows"));
    o.sheet = parser.value(QStringLiteral("sheet"));
    const QString mode = parser.value(QStringLiteral("mode"));
    if (mode == u"replace")
        o.mode = exchange::ImportMode::Replace;
    else if (mode != u"upsert" && !mode.isEmpty())
        return commandFailure(QStringLiteral("import"),
                              QStringLiteral("--mode is upsert or replace, not \"%1\"").arg(mode));
    const QString decimal = parser.value(QStringLiteral("decimal"));
    if (decimal == u"," || decimal == u".")
        o.decimal = decimal.at(0);
    else if (!decimal.isEmpty())
        return commandFailure(QStringLiteral("import"),
                              QStringLiteral("--decimal is ',' or '.', not \"%1\"").arg(decimal));
    const QString user = qEnvironmentVariable("SUDO_USER", qEnvironmentVariable("USER"));
    o.actor = QStringLiteral("cli:") + (user.isEmpty() ? QStringLiteral("?") : user);
    o.progress = [&err](const QString &line) { err << line << Qt::endl; };

    return withCommandDatabase(QStringLiteral("import"), parser, [&](const Database &db) {
        const ImportReport r = exchange::runImport(db, o.fileName, o);
        QTextStream &out = commandOutput();
        for (const QString &w : r.warnings)
            err << "warning: " << w << '\n';
        for (qsizetype i = 0; i < r.rejections.size() && i < kShownRejections; ++i)
            err << ImportReport::rejectionText(r.rejections[i]) << '\n';
        if (r.rejections.size() > kShownRejections)
            err << "... and " << (r.rejections.size() - kShownRejections) << " more rejection(s)\n";
        const QString report = parser.value(QStringLiteral("report"));
        if (!report.isEmpty()) {
            QString why;
            if (!writeReport(report, r, &why))
                err << "cannot write the report " << report << ": " << why << '\n';
        }
        if (!r.fatal.isEmpty()) {
            err << "kolvar-server import: " << r.fatal << Qt::endl;
            return 1;
        }
        out << o.kind << ' ' << o.fileName << (o.dryRun ? " (dry run)" : "") << ": " << r.added << " new, "
            << r.changed << " changed, " << r.unchanged << " unchanged, " << r.withdrawn << " withdrawn, "
            << r.rejected << " rejected";
        if (!o.dryRun && r.rejected > 0 && !o.skipBadRows)
            out << "; nothing written";
        out << Qt::endl;
        return r.rejected > 0 ? 1 : 0;
    });
}

} // namespace

void installImportCommands(CommandLine &commands)
{
    commands.setHandler(QStringLiteral("import"), runImport);
}

} // namespace kolvar::server
