/*
 * Runs the import command, which loads back-office data of one KIND from a FILE into the command's
 * database. runImport turns the positional arguments and options into exchange::ImportOptions and
 * hands them to exchange::runImport on the database that withCommandDatabase opens. It then prints
 * the warnings and the first rejections to standard error, and writes every rejection to the
 * --report file when one is asked for. It ends with a one-line summary. With --columns it prints
 * only the Markdown table of a kind's columns and opens no database. Exit codes are 2 for wrong
 * usage, 1 for a fatal error or any rejected row, and 0 otherwise.
 */
#include "importcommands.h"

#include "admincommands.h"
#include "commandline.h"
#include "commands.h"

#include <exchange/importer.h>
#include <exchange/importkinds.h>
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

// Puts the value in double quotes and doubles every quote inside it, so a value holding ';' or '"'
// stays one report field. For example, a"b becomes "a""b".
QString csvField(const QString &s)
{
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// Creates or empties the file, then writes a header and one line for each rejection, with the line
// number unquoted and the other fields quoted. The report is not capped at kShownRejections.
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
    // QTextStream buffers its output, so write errors show up in f.error() only after this flush.
    out.flush();
    if (f.error() != QFileDevice::NoError) {
        *error = f.errorString();
        return false;
    }
    return true;
}

// The words for a column type in the --columns table.
QString typeName(exchange::ColumnType t)
{
    switch (t) {
    case exchange::ColumnType::Text: return QStringLiteral("text");
    case exchange::ColumnType::Integer: return QStringLiteral("whole number");
    case exchange::ColumnType::Decimal: return QStringLiteral("number");
    case exchange::ColumnType::Flag: return QStringLiteral("yes/no");
    case exchange::ColumnType::Date: return QStringLiteral("date");
    }
    // Reached only for a value that is none of the five enumerators; the table then shows an empty
    // type.
    return {};
}

// The columns of a kind as a Markdown table (docs/integration.md is made
// of these).
int printColumns(const QString &kind)
{
    // An unknown kind fails with exit 1 and lists the known kinds.
    const exchange::ImportKind *k = exchange::findImportKind(kind);
    if (!k)
        return commandFailure(QStringLiteral("import"),
                              QStringLiteral("unknown kind \"%1\" (one of: %2)")
                                  .arg(kind, exchange::importKinds().join(QLatin1String(", "))));
    QTextStream &out = commandOutput();
    out << "`" << k->name << "`: " << k->summary << "\n\n";
    // A kind without columns prints just its name and summary line.
    if (k->columns.isEmpty())
        return 0;
    out << "| column | type | required | what | example |\n|---|---|---|---|---|\n";
    for (const exchange::ImportColumn &c : k->columns) {
        QString type = typeName(c.type);
        // Choices replace the type word. A numeric column with max below 1e9 shows its range, so
        // min 1 and max 12 give "whole number 1..12". Otherwise min decides between "> 0" and "≥
        // 0".
        if (!c.choices.isEmpty())
            type = c.choices.join(QLatin1String(", "));
        else if (c.type == exchange::ColumnType::Integer || c.type == exchange::ColumnType::Decimal) {
            if (c.max < 1e9)
                type += QStringLiteral(" %1..%2").arg(c.min).arg(c.max);
            else if (c.min > 0)
                type += QStringLiteral(" > 0");
            else
                type += QStringLiteral(" ≥ 0");
        }
        // Aliases follow the column's own name, each in backticks.
        QString names = u'`' + c.name + u'`';
        for (const QString &a : c.aliases)
            names += QStringLiteral(", `%1`").arg(a);
        out << "| " << names << " | " << type << " | " << (c.required ? "yes" : "") << " | " << c.description
            << " | " << c.example << " |\n";
    }
    out.flush();
    return 0;
}

int runImport(const QCommandLineParser &parser)
{
    const QStringList args = parser.positionalArguments();
    QTextStream err(stderr);
    // Checked before the argument count, so "import KIND --columns" needs neither FILE nor a
    // database.
    if (parser.isSet(QStringLiteral("columns")) && args.size() >= 1)
        return printColumns(args.at(0));
    // Wrong usage returns 2 directly instead of going through commandFailure, which returns 1.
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
    // An empty value or "upsert" leaves o.mode as ImportOptions sets it; any other value except
    // "replace" is refused.
    if (mode == u"replace")
        o.mode = exchange::ImportMode::Replace;
    else if (mode != u"upsert" && !mode.isEmpty())
        return commandFailure(QStringLiteral("import"),
                              QStringLiteral("--mode is upsert or replace, not \"%1\"").arg(mode));
    const QString decimal = parser.value(QStringLiteral("decimal"));
    // Only "," or "." is taken, and an empty value keeps the default separator.
    if (decimal == u"," || decimal == u".")
        o.decimal = decimal.at(0);
    else if (!decimal.isEmpty())
        return commandFailure(QStringLiteral("import"),
                              QStringLiteral("--decimal is ',' or '.', not \"%1\"").arg(decimal));
    o.actor = commandActor();
    // Captures err by reference; err outlives the withCommandDatabase call below, which is the
    // only call that uses o.
    o.progress = [&err](const QString &line) { err << line << Qt::endl; };

    return withCommandDatabase(QStringLiteral("import"), parser, [&](const Database &db) {
        const ImportReport r = exchange::runImport(db, o.fileName, o);
        QTextStream &out = commandOutput();
        for (const QString &w : r.warnings)
            err << "warning: " << w << '\n';
        // Only the first kShownRejections rejections are printed here; the remainder is only
        // counted.
        for (qsizetype i = 0; i < r.rejections.size() && i < kShownRejections; ++i)
            err << ImportReport::rejectionText(r.rejections[i]) << '\n';
        if (r.rejections.size() > kShownRejections)
            err << "... and " << (r.rejections.size() - kShownRejections) << " more rejection(s)\n";
        const QString report = parser.value(QStringLiteral("report"));
        // Written before the fatal check, so rejections found before a fatal error still reach the
        // file. A report that cannot be written is printed but does not change the exit code.
        if (!report.isEmpty()) {
            QString why;
            if (!writeReport(report, r, &why))
                err << "cannot write the report " << report << ": " << why << '\n';
        }
        // A fatal import prints its reason, returns 1 and prints no summary.
        if (!r.fatal.isEmpty()) {
            err << "kolvar-server import: " << r.fatal << Qt::endl;
            return 1;
        }
        out << o.kind << ' ' << o.fileName << (o.dryRun ? " (dry run)" : "") << ": " << r.added << " new, "
            << r.changed << " changed, " << r.unchanged << " unchanged, " << r.withdrawn << " withdrawn, "
            << r.rejected << " rejected";
        // Without --skip-bad-rows, a real run that has any rejection says that nothing was
        // written.
        if (!o.dryRun && r.rejected > 0 && !o.skipBadRows)
            out << "; nothing written";
        out << Qt::endl;
        // Any rejected row gives exit 1, even when --skip-bad-rows let the other rows through.
        return r.rejected > 0 ? 1 : 0;
    });
}

} // namespace

// Makes runImport the body of the "import" command.
void installImportCommands(CommandLine &commands)
{
    commands.setHandler(QStringLiteral("import"), runImport);
}

} // namespace kolvar::server
