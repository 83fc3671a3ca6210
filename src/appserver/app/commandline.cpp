/*
 * Defines the server's subcommands and runs the one named by the first argument. The constructor
 * fills m_commands with each command's options and positional arguments; each entry starts with a
 * run that only reports it is not available, until setHandler swaps in a real handler. exec picks
 * the command and parses the rest with a parser from parserFor. It then asks configArguments for
 * the configuration file's settings and, when there are any, parses again with them placed before
 * the user's arguments. Help, surplus positional arguments and --log-level are handled next, and
 * only then does the handler run; usage errors exit with 2.
 */
#include "commandline.h"

#include "logging.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <optional>

namespace kolvar::server {

namespace {

// This is the default run of every command until a handler is set. It writes to standard error and
// returns 2, the same code exec uses for usage errors.
int notAvailable(const QString &name)
{
    QTextStream(stderr) << "kolvar-server: the command \"" << name << "\" is not available in this build\n";
    return 2;
}

// Builds one table entry. The run lambda captures the name by value, so its message does not
// depend on the caller's string.
Command command(const QString &name, const QString &summary, QList<QCommandLineOption> options,
                QStringList positional = {})
{
    Command cmd{name, summary, std::move(options), std::move(positional), {}};
    cmd.run = [name](const QCommandLineParser &) { return notAvailable(name); };
    return cmd;
}

// Name of the option appended to every command, and also the configuration-file key that
// configArguments never takes from the file.
const QString kConfig = QStringLiteral("config");

// "key = value" lines; '#' or ';' starts a comment line. Keys are the long
// option names, values as they would follow the option ("yes"/"no" for
// options without a value).
std::optional<QList<QPair<QString, QString>>> readConfig(const QString &file, QString *error)
{
    // A file that cannot be opened is an error carrying the system's reason; the caller turns it
    // into exit code 2.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read the configuration file %1: %2").arg(file, f.errorString());
        return std::nullopt;
    }
    QList<QPair<QString, QString>> entries;
    // lineNo counts every line read, blank and comment lines included, so an error names the line
    // as it stands in the file.
    int lineNo = 0;
    while (!f.atEnd()) {
        ++lineNo;
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        // Only a leading '#' or ';' marks a comment. The same character later in a line stays part
        // of the value.
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        // Without '=', indexOf gives -1. The test below catches that case as well as an empty key
        // such as "= 5"; both stop reading with an error.
        const qsizetype eq = line.indexOf(u'=');
        const QString key = line.left(eq).trimmed();
        if (eq < 0 || key.isEmpty()) {
            *error = QStringLiteral("%1:%2: expected \"name = value\"").arg(file).arg(lineNo);
            return std::nullopt;
        }
        // Everything after the first '=' is the value, so a value may itself contain '='. One pair
        // of surrounding double quotes is removed: port = "9091" gives 9091. A single '"' on its
        // own is kept, because the size check needs at least two characters.
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // Entries keep file order and duplicates, so a repeated key yields one argument set per
        // line.
        entries.append({key, value});
    }
    return entries;
}

// Matches any of an option's names. It returns a pointer into cmd.options, which stays valid while
// that list is unchanged, or null when the command has no such option.
const QCommandLineOption *optionNamed(const Command &cmd, const QString &name)
{
    for (const QCommandLineOption &o : cmd.options) {
        if (o.names().contains(name))
            return &o;
    }
    return nullptr;
}

// The options the configuration file gives for `cmd` and the command line
// does not: the command line always wins. A key no command knows is
// reported; one that only other commands take is theirs.
std::optional<QStringList> configArguments(const QList<Command> &all, const Command &cmd,
                                           const QCommandLineParser &parser, QString *error)
{
    // An explicit --config must name a readable file, because a readConfig failure becomes an
    // error. Without --config, a missing or empty default path just means there are no settings.
    QString file = parser.value(kConfig);
    if (!parser.isSet(kConfig)) {
        // $KOLVAR_CONFIG names another default; set empty, none (the tests
        // must not pick up an installed server's settings).
        file = qEnvironmentVariableIsSet("KOLVAR_CONFIG") ? qEnvironmentVariable("KOLVAR_CONFIG")
                                                          : kDefaultConfigFile;
        if (file.isEmpty() || !QFileInfo::exists(file))
            return QStringList();
    }
    const auto entries = readConfig(file, error);
    if (!entries)
        return std::nullopt;
    QStringList extra;
    for (const auto &[key, value] : *entries) {
        // A key the current command does not declare is skipped. A warning is printed only when no
        // command in all declares it, so one file can hold settings for every command.
        const QCommandLineOption *o = optionNamed(cmd, key);
        if (!o) {
            const bool known = std::any_of(all.begin(), all.end(), [&name = key](const Command &c) {
                return optionNamed(c, name) != nullptr;
            });
            if (!known)
                QTextStream(stderr) << "kolvar-server: " << file << ": unknown setting \"" << key << "\"\n";
            continue;
        }
        // The config key is never taken from the file, and an option already given on the command
        // line wins. isSet is false for an option that only has a default, so a file value still
        // overrides defaults such as port 9090.
        if (key == kConfig || parser.isSet(key))
            continue;
        // Options with a value name take the file's value as the next argument: port = 9091
        // becomes --port 9091. An empty value is passed as an empty argument.
        if (!o->valueName().isEmpty()) {
            extra << QStringLiteral("--") + key << value;
            continue;
        }
        // Flags accept yes, true, 1 or on, in any case, to add the switch; no, false, 0 or off
        // leave it out. Anything else stops with an error naming the file and the key.
        const QString yes = value.toLower();
        if (yes == u"yes" || yes == u"true" || yes == u"1" || yes == u"on")
            extra << QStringLiteral("--") + key;
        else if (!(yes == u"no" || yes == u"false" || yes == u"0" || yes == u"off")) {
            *error = QStringLiteral("%1: %2 takes yes or no, not \"%3\"").arg(file, key, value);
            return std::nullopt;
        }
    }
    // These are plain argument strings, ready to be parsed as if they had been typed.
    return extra;
}

// Builds a parser with --help plus the command's own options. Each positional entry is
// "name|description": the part before the first '|' is the name, the rest is the description, and
// the syntax is shown as <name>. exec calls this a second time when the configuration file adds
// arguments, so the second parse starts from a new parser.
std::unique_ptr<QCommandLineParser> parserFor(const Command &cmd)
{
    auto parser = std::make_unique<QCommandLineParser>();
    parser->setApplicationDescription(cmd.summary);
    parser->addHelpOption();
    parser->addOptions(cmd.options);
    for (const QString &entry : std::as_const(cmd.positional)) {
        // section(…, 1) without an end index keeps every later section, so a description may
        // itself contain '|'.
        const QString name = entry.section(QLatin1Char('|'), 0, 0);
        parser->addPositionalArgument(name, entry.section(QLatin1Char('|'), 1),
                                      QStringLiteral("<%1>").arg(name));
    }
    return parser;
}

} // namespace

// The --db option shared by most commands. It sets no default value, so parser.value gives a URL
// only when --db was typed or came from the configuration file.
QCommandLineOption databaseOption()
{
    return QCommandLineOption(QStringLiteral("db"),
                              QStringLiteral("Database URL, e.g. postgresql://user@localhost/kolvar or "
                                             "sqlite:///var/lib/kolvar/kolvar.db (default: $KOLVAR_DB)."),
                              QStringLiteral("URL"));
}

// Fills the command table in the order overview lists it. An option built with a fourth argument
// has a default that parser.value returns when neither the command line nor the file sets it.
CommandLine::CommandLine()
{
    const QCommandLineOption db = databaseOption();
    // account and accountCode share the option name "account" but differ in value name and
    // description. Each command in the table takes at most one of them, so no parser ever holds
    // both.
    const QCommandLineOption account(QStringLiteral("account"),
                                     QStringLiteral("Customer account number (CARINO)."),
                                     QStringLiteral("CARINO"));
    const QCommandLineOption accountCode(QStringLiteral("account"),
                                         QStringLiteral("Customer account: its code (carikod) or number."),
                                         QStringLiteral("CODE"));
    // Shared by requests and users.
    const QCommandLineOption passwordFile(
        QStringLiteral("password-file"),
        QStringLiteral("Read the password from the first line of this file (else asked twice at the "
                       "terminal)."),
        QStringLiteral("FILE"));
    // Shared by requests, users, machines, sessions and lockouts. api-key declares its own json
    // option with a list-only description.
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Answer in JSON, for scripts."));
    // Handlers are attached later through setHandler by name, so each name here must match the one
    // a handler is registered under.
    m_commands = {
        command(
            QStringLiteral("serve"), QStringLiteral("Run the application server."),
            {
                db,
                {QStringLiteral("port"), QStringLiteral("TCP port for remote calls (default 9090)."),
                 QStringLiteral("PORT"), QStringLiteral("9090")},
                {QStringLiteral("listen"), QStringLiteral("Address to listen on (default: all)."),
                 QStringLiteral("ADDRESS")},
                {QStringLiteral("web-port"),
                 QStringLiteral("TCP port for the web pages (default 8080; 0 = no web pages)."),
                 QStringLiteral("PORT"), QStringLiteral("8080")},
                {QStringLiteral("installer"),
                 QStringLiteral("Installer file served as /exe/KolvarSetup.exe."), QStringLiteral("FILE")},
                {QStringLiteral("trusted-proxy"),
                 QStringLiteral("Load balancer or reverse proxy whose PROXY protocol header (remote calls) "
                                "and X-Forwarded-For (web pages) are believed; may be repeated."),
                 QStringLiteral("ADDRESS")},
                {QStringLiteral("tls-cert"),
                 QStringLiteral("PEM certificate (chain): remote calls and web pages only over TLS."),
                 QStringLiteral("FILE")},
                {QStringLiteral("tls-key"), QStringLiteral("PEM private key of --tls-cert."),
                 QStringLiteral("FILE")},
                {QStringLiteral("max-frame"),
                 QStringLiteral("Largest request frame in bytes (default 67108864)."),
                 QStringLiteral("BYTES"), QStringLiteral("67108864")},
                {QStringLiteral("idle-timeout"),
                 QStringLiteral(
                     "Close a connection that sends no complete frame for this long (default 60)."),
                 QStringLiteral("SECONDS"), QStringLiteral("60")},
                {QStringLiteral("max-connections"),
                 QStringLiteral("Connections open at once; more are closed at once (default 1000)."),
                 QStringLiteral("N"), QStringLiteral("1000")},
                {QStringLiteral("frame-timeout"),
                 QStringLiteral("Close a connection whose started frame is not complete after this long, "
                                "however steadily it arrives (default 30)."),
                 QStringLiteral("SECONDS"), QStringLiteral("30")},
                {QStringLiteral("max-per-address"),
                 QStringLiteral("Connections one source address may hold open; raise it behind a proxy on "
                                "the same machine (default 256)."),
                 QStringLiteral("N"), QStringLiteral("256")},
                {QStringLiteral("max-buffered"),
                 QStringLiteral("Bytes all connections together may hold for frames not yet complete; "
                                "a connection that needs more is closed (default 268435456)."),
                 QStringLiteral("BYTES"), QStringLiteral("268435456")},
                {QStringLiteral("web-threads"),
                 QStringLiteral("Threads of the web pages; each serves one connection at a time "
                                "(default 64)."),
                 QStringLiteral("N"), QStringLiteral("64")},
                {QStringLiteral("web-timeout"),
                 QStringLiteral("Seconds the web pages wait for a request's next bytes or a kept-alive "
                                "connection's next request (default 5)."),
                 QStringLiteral("SECONDS"), QStringLiteral("5")},
                {QStringLiteral("web-request-timeout"),
                 QStringLiteral("Close a web connection whose request is not in whole this long after "
                                "its first byte, however steadily it arrives (default 15)."),
                 QStringLiteral("SECONDS"), QStringLiteral("15")},
                {QStringLiteral("web-max-per-address"),
                 QStringLiteral("Web connections one address may hold, waiting or served; more are "
                                "answered 503. Trusted proxies are not counted (default 16)."),
                 QStringLiteral("N"), QStringLiteral("16")},
                {QStringLiteral("api-port"),
                 QStringLiteral("Also serve the integration API (/api/) alone on this port, with the web "
                                "pages' TLS setting (default: only on --web-port)."),
                 QStringLiteral("PORT")},
                {QStringLiteral("api-max-body"),
                 QStringLiteral("Largest file the integration API takes in bytes (default 268435456)."),
                 QStringLiteral("BYTES"), QStringLiteral("268435456")},
                {QStringLiteral("api-rate"),
                 QStringLiteral("Calls per minute one integration API key may make, in bursts of up to a "
                                "minute's worth; more are answered 429 (default 120)."),
                 QStringLiteral("N"), QStringLiteral("120")},
                {QStringLiteral("payment-provider"),
                 QStringLiteral("Card payments of the payment page: none (the page says the virtual POS is "
                                "not available), test (test cards, nothing charged) or bank (default none)."),
                 QStringLiteral("NAME")},
                {QStringLiteral("payment-bank-url"),
                 QStringLiteral("The bank's 3D payment page the payer is sent to (bank)."),
                 QStringLiteral("URL")},
                {QStringLiteral("payment-merchant-id"),
                 QStringLiteral("The store's merchant number at the bank (bank)."), QStringLiteral("ID")},
                {QStringLiteral("payment-store-key-file"),
                 QStringLiteral("File holding the store key shared with the bank, not readable by others "
                                "(bank)."),
                 QStringLiteral("FILE")},
                {QStringLiteral("payment-callback-url"),
                 QStringLiteral("Where the bank sends the payer back with the result: this host's "
                                "/sanalpos/sonuc as browsers reach it (bank)."),
                 QStringLiteral("URL")},
                {QStringLiteral("workers"),
                 QStringLiteral("Threads that run method bodies (default: twice the cores, at least 4)."),
                 QStringLiteral("N")},
                {QStringLiteral("call-delay-ms"),
                 QStringLiteral("Delay every call by this long (for trying clients' time-outs)."),
                 QStringLiteral("MS")},
                {QStringLiteral("io-threads"),
                 QStringLiteral("Threads that read and write connections (default: one per core)."),
                 QStringLiteral("N")},
                {QStringLiteral("log-level"),
                 QStringLiteral(
                     "Least important messages logged: debug, info, warning or error (default info)."),
                 QStringLiteral("LEVEL")},
                {QStringLiteral("mail-attempts"),
                 QStringLiteral("Attempts at the SMTP relay before a mail is marked failed (default 5)."),
                 QStringLiteral("N"), QStringLiteral("5")},
                {QStringLiteral("mail-retry-delay"),
                 QStringLiteral(
                     "Seconds before the second attempt, doubled for each further one (default 60)."),
                 QStringLiteral("SECONDS"), QStringLiteral("60")},
                {QStringLiteral("mail-poll-ms"),
                 QStringLiteral("How often the outbox is looked at for mail to deliver (default 1000)."),
                 QStringLiteral("MS"), QStringLiteral("1000")},
                {QStringLiteral("handover-attempts"),
                 QStringLiteral("Attempts at pushing an order to aktarim_url before it is left for "
                                "export orders --new (default 24)."),
                 QStringLiteral("N"), QStringLiteral("24")},
                {QStringLiteral("handover-retry-delay"),
                 QStringLiteral("Seconds before an order's second push, doubled for each further one, at "
                                "most an hour (default 60)."),
                 QStringLiteral("SECONDS"), QStringLiteral("60")},
                {QStringLiteral("handover-poll-ms"),
                 QStringLiteral("How often orders are looked at for pushing (default 2000)."),
                 QStringLiteral("MS"), QStringLiteral("2000")},
            }),
        command(QStringLiteral("init"), QStringLiteral("Create or upgrade the database schema."), {db}),
        command(QStringLiteral("seed-demo"), QStringLiteral("Fill the database with demonstration data."),
                {db,
                 {QStringLiteral("stocks"), QStringLiteral("Number of stocks (default 1000)."),
                  QStringLiteral("N"), QStringLiteral("1000")}}),
        command(QStringLiteral("register-machine"),
                QStringLiteral("Register a computer identifier for a customer account."),
                {db,
                 account,
                 {QStringLiteral("user"), QStringLiteral("User name stored for the computer."),
                  QStringLiteral("NAME")},
                 {QStringLiteral("machine-id"),
                  QStringLiteral("Identifier the client reports for the computer."), QStringLiteral("ID")}},
                {QStringLiteral("machine-id|Identifier the client reports for the computer.")}),
        command(QStringLiteral("add-user"),
                QStringLiteral("Add a user to a customer account; the password is read from standard input."),
                {db,
                 account,
                 {QStringLiteral("rep"), QStringLiteral("The user is a sales representative.")},
                 {QStringLiteral("user"), QStringLiteral("User name (capitals)."), QStringLiteral("NAME")},
                 {QStringLiteral("password"), QStringLiteral("Password (else one line from standard input)."),
                  QStringLiteral("PW")},
                 {QStringLiteral("type"),
                  QStringLiteral("Account type: 0, 3, 4 dealer; 1, 2 representative."), QStringLiteral("N")}},
                {QStringLiteral("name|User name.")}),
        command(QStringLiteral("set-version"),
                QStringLiteral("Set the program version the server announces to clients."), {db},
                {QStringLiteral("version|Version number, e.g. 7.")}),
        command(
            QStringLiteral("outbox"),
            QStringLiteral("List the outbox: each mail waiting, sent or failed, with the relay's answer."),
            {db,
             {QStringLiteral("waiting"), QStringLiteral("Only the mail still waiting.")},
             {QStringLiteral("send"), QStringLiteral("Send waiting mail (the running server does).")}}),
        command(QStringLiteral("setting"),
                QStringLiteral("Show or set a setting: smtp_host, smtp_port, mail_from, smtp_user, "
                               "smtp_password, smtp_starttls (1), mail_istek (requests), mail_mesaj (mail of "
                               "accounts without a representative's address)."),
                {db}, {QStringLiteral("name|Setting name."), QStringLiteral("value|New value (optional).")}),
        command(QStringLiteral("requests"),
                QStringLiteral("List, approve or reject the new-user and password-change requests sent from "
                               "clients and the web form; the requester is mailed the outcome."),
                {db,
                 {QStringLiteral("all"), QStringLiteral("list: include requests already handled.")},
                 {QStringLiteral("open"), QStringLiteral("list: only the open requests (the default).")},
                 accountCode,
                 {QStringLiteral("reason"), QStringLiteral("reject: the reason, mailed to the requester."),
                  QStringLiteral("TEXT")},
                 passwordFile,
                 json},
                {QStringLiteral("action|list (default), approve or reject."),
                 QStringLiteral("number|Request number (approve, reject).")}),
        command(QStringLiteral("users"),
                QStringLiteral("List and show users; disable, enable, set the password or the kind of one."),
                {db,
                 accountCode,
                 {QStringLiteral("kind"), QStringLiteral("list: only users of this kind (0 to 4)."),
                  QStringLiteral("N")},
                 {QStringLiteral("inactive"),
                  QStringLiteral("list: only disabled users and those of withdrawn accounts.")},
                 passwordFile,
                 json},
                {QStringLiteral("action|list, show, disable, enable, set-password or set-kind."),
                 QStringLiteral("name|User name."),
                 QStringLiteral("kind|set-kind: 0, 3, 4 dealer; 1, 2 representative.")}),
        command(QStringLiteral("machines"),
                QStringLiteral("List the registered computers with their last sign-in, or unregister one."),
                {db,
                 {QStringLiteral("user"), QStringLiteral("list: only this user's computers."),
                  QStringLiteral("NAME")},
                 json},
                {QStringLiteral("action|list or unregister."),
                 QStringLiteral("id|Computer identifier (unregister).")}),
        command(
            QStringLiteral("sessions"),
            QStringLiteral("List the open sessions, or end those of a user or all of them."),
            {db,
             {QStringLiteral("user"), QStringLiteral("Only this user's sessions."), QStringLiteral("NAME")},
             {QStringLiteral("all"), QStringLiteral("end: every session.")},
             json},
            {QStringLiteral("action|list or end.")}),
        command(QStringLiteral("lockouts"),
                QStringLiteral("List the addresses and computers with failed sign-ins, or lift a lockout."),
                {db,
                 {QStringLiteral("address"), QStringLiteral("clear: this source address."),
                  QStringLiteral("ADDRESS")},
                 {QStringLiteral("machine"), QStringLiteral("clear: this computer identifier."),
                  QStringLiteral("ID")},
                 json},
                {QStringLiteral("action|list or clear.")}),
        command(
            QStringLiteral("backup"),
            QStringLiteral("Write a consistent copy of the database to a file; the server may keep running."),
            {db}, {QStringLiteral("file|Backup file to write.")}),
        command(QStringLiteral("restore"), QStringLiteral("Restore a backup file into a new database."), {db},
                {QStringLiteral("file|Backup file written by the backup command.")}),
        command(QStringLiteral("audit"),
                QStringLiteral("List the changes users made for customer accounts, oldest first."),
                {db,
                 {QStringLiteral("user"), QStringLiteral("Only the changes of this user."),
                  QStringLiteral("NAME")},
                 account,
                 {QStringLiteral("since"), QStringLiteral("Only the changes from this day on."),
                  QStringLiteral("YYYY-MM-DD")}}),
        command(QStringLiteral("check"),
                QStringLiteral("Check the database: the engine's own checks and the order and basket rules "
                               "(exit code 1 when anything is found); the server may keep running."),
                {db}),
        command(
            QStringLiteral("import"),
            QStringLiteral("Import a CSV or .xlsx file of the back office (or a folder or .zip of pictures): "
                           "stocks, prices, stock-states, pictures, reps, accounts, users, delivery-kinds, "
                           "cargo-kinds, carriers, statement, invoices, collections, exchange-rates, "
                           "order-states. Nothing is written while any row is rejected."),
            {db,
             {QStringLiteral("mode"),
              QStringLiteral("upsert (default): add and change rows; replace: also withdraw the rows the "
                             "file does not have."),
              QStringLiteral("MODE"), QStringLiteral("upsert")},
             {QStringLiteral("dry-run"), QStringLiteral("Check the file and count what would change.")},
             {QStringLiteral("skip-bad-rows"),
              QStringLiteral("Write the good rows of a file with rejections.")},
             {QStringLiteral("decimal"),
              QStringLiteral("Decimal separator of the numbers: , or . "
                             "(default: found from the file)."),
              QStringLiteral("SEP")},
             {QStringLiteral("sheet"), QStringLiteral(".xlsx: the sheet to read (default: the first)."),
              QStringLiteral("NAME")},
             {QStringLiteral("report"), QStringLiteral("Write every rejection to this CSV file."),
              QStringLiteral("FILE")},
             {QStringLiteral("columns"), QStringLiteral("Print the columns KIND reads and exit.")}},
            {QStringLiteral("kind|What the file holds."),
             QStringLiteral("file|CSV or .xlsx file, folder or .zip.")}),
        command(
            QStringLiteral("api-key"),
            QStringLiteral("Add, list or revoke keys of the integration API; a new key's secret is "
                           "shown once."),
            {db,
             {QStringLiteral("scope"),
              QStringLiteral("Scopes of a new key, comma-separated: import (data in), orders (orders "
                             "out, their states in)."),
              QStringLiteral("SCOPES")},
             {QStringLiteral("json"), QStringLiteral("list: as JSON.")}},
            {QStringLiteral("action|add, list or revoke."), QStringLiteral("name|Key name (add, revoke).")}),
        command(QStringLiteral("export"),
                QStringLiteral("Export the orders for the back office (export orders), as CSV, JSON or XLSX; "
                               "with --mark they are marked handed over once the file is on disk."),
                {db,
                 {QStringLiteral("format"),
                  QStringLiteral("csv, json or xlsx (default: from the --out file's name, else csv)."),
                  QStringLiteral("FORMAT")},
                 {QStringLiteral("out"),
                  QStringLiteral("File to write (default standard output; xlsx needs a file)."),
                  QStringLiteral("FILE")},
                 {QStringLiteral("new"), QStringLiteral("Only the orders not handed over yet.")},
                 {QStringLiteral("since"), QStringLiteral("Only the orders dated from this day on."),
                  QStringLiteral("YYYY-MM-DD")},
                 {QStringLiteral("mark"),
                  QStringLiteral("Mark the exported orders handed over once the file is complete.")}},
                {QStringLiteral("what|orders.")}),
        command(QStringLiteral("notices"),
                QStringLiteral("List the announcements, opening adverts, banners and the ticker text."),
                {db}),
        command(
            QStringLiteral("notice"),
            QStringLiteral("Add or remove an announcement (duyuru) or an opening advert (reklam)."),
            {db,
             {QStringLiteral("kind"),
              QStringLiteral("duyuru: announcement (PNG, JPEG, GIF or BMP picture); reklam: opening "
                             "advert (JPEG picture). With remove, only needed when both kinds have ID."),
              QStringLiteral("KIND")},
             {QStringLiteral("title"), QStringLiteral("Title (add)."), QStringLiteral("TEXT")},
             {QStringLiteral("picture"), QStringLiteral("Picture file (add)."), QStringLiteral("FILE")},
             {QStringLiteral("target"),
              QStringLiteral("Where a double click or a click leads: #KAMPANYA# (campaign list), #YENİ# "
                             "(new stocks) or a text to search for; none by default."),
              QStringLiteral("TEXT")}},
            {QStringLiteral("action|add or remove."), QStringLiteral("id|Number of the notice to remove.")}),
        command(QStringLiteral("ticker"), QStringLiteral("Set the ticker text (HTML: colours, bold)."), {db},
                {QStringLiteral("action|set."), QStringLiteral("text|The text; empty shows no ticker.")}),
        command(
            QStringLiteral("banner"),
            QStringLiteral("Set or clear a banner: top-right (GIF), top-strip (GIF), bottom (BMP)."), {db},
            {QStringLiteral("action|set or clear."), QStringLiteral("slot|top-right, top-strip or bottom."),
             QStringLiteral("file|Picture file (set).")}),
    };
    // Every command reads the configuration file.
    const QCommandLineOption config(
        kConfig,
        QStringLiteral("Configuration file (default $KOLVAR_CONFIG or %1, when it exists).")
            .arg(kDefaultConfigFile),
        QStringLiteral("FILE"));
    // Appended after the table is built, so every command accepts --config whatever its own entry
    // lists.
    for (Command &cmd : m_commands)
        cmd.options.append(config);
}

// Debug builds stop on an unknown name through Q_ASSERT_X. In other builds the call does nothing,
// and the command keeps its not-available run.
void CommandLine::setHandler(const QString &name, std::function<int(const QCommandLineParser &)> run)
{
    Command *cmd = find(name);
    Q_ASSERT_X(cmd, "CommandLine::setHandler", qPrintable(name));
    if (cmd)
        cmd->run = std::move(run);
}

// Linear search by exact, case-sensitive name. The pointer refers into m_commands and stays valid
// while the list is not resized.
Command *CommandLine::find(const QString &name)
{
    for (Command &cmd : m_commands) {
        if (cmd.name == name)
            return &cmd;
    }
    return nullptr;
}

// Pads each name to 18 characters. leftJustified does not truncate, so a longer name pushes its
// summary to the right instead of being cut.
QString CommandLine::overview() const
{
    QString text = QStringLiteral("Usage: kolvar-server <command> [options]\n\nCommands:\n");
    for (const Command &cmd : m_commands)
        text += QStringLiteral("  %1%2\n").arg(cmd.name.leftJustified(18), cmd.summary);
    text += QStringLiteral("\nkolvar-server <command> --help shows the options of a command.\n");
    return text;
}

int CommandLine::exec(const QStringList &arguments)
{
    // arguments[0] is the program, so value(1) is empty when no command was given. That case
    // prints the overview to standard error and exits 2, while an explicit help request goes to
    // standard output and exits 0.
    const QString first = arguments.value(1);
    if (first.isEmpty() || first == QLatin1String("--help") || first == QLatin1String("-h") ||
        first == QLatin1String("help")) {
        QTextStream(first.isEmpty() ? stderr : stdout) << overview();
        return first.isEmpty() ? 2 : 0;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        // Prints the version held by the application object and exits 0 without looking at any
        // command.
        QTextStream(stdout) << "kolvar-server " << QCoreApplication::applicationVersion() << '\n';
        return 0;
    }
    Command *cmd = find(first);
    if (!cmd) {
        // The overview follows the error so that the valid command names are at hand.
        QTextStream(stderr) << "kolvar-server: unknown command \"" << first << "\"\n\n" << overview();
        return 2;
    }

    std::unique_ptr<QCommandLineParser> parsed = parserFor(*cmd);
    // The command name is removed, so the parser sees the program name followed only by this
    // command's options and positional arguments.
    QStringList rest = arguments;
    rest.removeAt(1);
    // This first parse tells configArguments which options the command line set, because those are
    // skipped in the file.
    if (!parsed->parse(rest)) {
        QTextStream(stderr) << "kolvar-server " << cmd->name << ": " << parsed->errorText() << '\n';
        return 2;
    }
    QString error;
    const std::optional<QStringList> fromFile = configArguments(m_commands, *cmd, *parsed, &error);
    if (!fromFile) {
        // Problems in the file, whether an unreadable file, a malformed line or a bad yes/no
        // value, exit 2 before anything runs.
        QTextStream(stderr) << "kolvar-server " << cmd->name << ": " << error << '\n';
        return 2;
    }
    if (!fromFile->isEmpty()) {
        parsed = parserFor(*cmd);
        // The file's arguments go right after the program name and before the user's. For example,
        // serve --port 9091 with web-port = 8081 in the file parses as program, --web-port, 8081,
        // --port, 9091. A parse error here can come from either source.
        if (!parsed->parse(rest.mid(0, 1) + *fromFile + rest.mid(1))) {
            QTextStream(stderr) << "kolvar-server " << cmd->name << ": " << parsed->errorText() << '\n';
            return 2;
        }
    }
    const QCommandLineParser &parser = *parsed;
    // Qt's help text begins with a usage line that names only the program. Everything before its
    // first newline is replaced by a line naming the command and its <positional> arguments.
    if (parser.isSet(QStringLiteral("help"))) {
        QString help = parser.helpText();
        const qsizetype lineEnd = help.indexOf(QLatin1Char('\n'));
        QString usage = QStringLiteral("Usage: kolvar-server %1 [options]").arg(cmd->name);
        for (const QString &entry : std::as_const(cmd->positional))
            usage += QStringLiteral(" <%1>").arg(entry.section(QLatin1Char('|'), 0, 0));
        help.replace(0, lineEnd, usage);
        QTextStream(stdout) << help;
        return 0;
    }
    // Only surplus positional arguments are refused here. Fewer than declared is allowed, and
    // missing ones reach the handler as empty values.
    if (parser.positionalArguments().size() > cmd->positional.size()) {
        QTextStream(stderr) << "kolvar-server " << cmd->name << ": unexpected argument \""
                            << parser.positionalArguments().value(cmd->positional.size()) << "\"\n";
        return 2;
    }
    // optionNamed is checked first so that isSet is asked only of commands that declare
    // --log-level. If setLogLevel rejects the level, the command stops with exit 2 before its
    // handler runs.
    if (optionNamed(*cmd, QStringLiteral("log-level")) && parser.isSet(QStringLiteral("log-level")) &&
        !setLogLevel(parser.value(QStringLiteral("log-level")))) {
        QTextStream(stderr) << "kolvar-server " << cmd->name << ": --log-level takes debug, info, warning or "
                            << "error, not \"" << parser.value(QStringLiteral("log-level")) << "\"\n";
        return 2;
    }
    // The handler's return value becomes the process exit code.
    return cmd->run(parser);
}

} // namespace kolvar::server
