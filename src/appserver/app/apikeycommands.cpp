/*
 * Handles the api-key command of the server's command line. runApiKey reads the action and key
 * name from the positional arguments, checks them, and hands off to add, list or revoke. add and
 * revoke open the database through withCommandDatabase and change the key inside a Transaction.
 * They write an entry naming commandActor() through denetimKaydetAdla and commit only after both
 * steps succeed; any failure returns before the commit. installApiKeyCommands binds runApiKey to
 * the command's name on a CommandLine.
 */
#include "apikeycommands.h"

#include "admincommands.h"
#include "commandline.h"
#include "commands.h"

#include <storage/apikeys.h>
#include <storage/audit.h>
#include <storage/database.h>

#include <QCommandLineParser>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace kolvar::server {

namespace {

// Used both to look up this command's table entry and to prefix its failure messages.
const QString kCommand = QStringLiteral("api-key");

// Formats epoch seconds as local date and time. Zero or a negative count gives an empty string
// rather than the epoch's date.
QString when(qint64 secs)
{
    return secs > 0 ? QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    : QString();
}

// Scopes are split on commas with empty pieces dropped, then trimmed, lower-cased and kept once
// each in first-seen order. For example, --scope "Import, orders,import" gives import,orders. The
// first unknown scope fails the whole command, and the message quotes it as typed.
int add(const QCommandLineParser &parser, const QString &name)
{
    QStringList scopes;
    for (const QString &s : parser.value(QStringLiteral("scope")).split(u',', Qt::SkipEmptyParts)) {
        const QString scope = s.trimmed().toLower();
        if (!apiScopes().contains(scope))
            return commandFailure(kCommand, QStringLiteral("unknown scope \"%1\"; scopes are %2")
                                                .arg(s.trimmed(), apiScopes().join(QStringLiteral(", "))));
        if (!scopes.contains(scope))
            scopes.append(scope);
    }
    // A missing --scope, or one made only of commas, is refused before the database is opened.
    if (scopes.isEmpty())
        return commandFailure(kCommand, QStringLiteral("add needs --scope, e.g. --scope import,orders"));
    return withCommandDatabase(kCommand, parser, [&](const Database &db) {
        Transaction tx(db);
        const std::optional<QString> secret = addApiKey(db, name, scopes, QDateTime::currentSecsSinceEpoch());
        // addApiKey gives no secret when the name is already taken. Returning here skips
        // tx.commit().
        if (!secret)
            return commandFailure(
                kCommand,
                QStringLiteral("a key named %1 exists already (revoked keys keep their name)").arg(name));
        denetimKaydetAdla(db, commandActor(), 0, QStringLiteral("API ANAHTAR EKLE"),
                          QStringLiteral("%1: %2").arg(name, scopes.join(u',')));
        tx.commit();
        // The secret is printed only after the commit, and nowhere else in this command.
        commandOutput() << "key " << name << " (" << scopes.join(u',')
                        << ") added; its secret, shown only now:\n"
                        << *secret << Qt::endl;
        return 0;
    });
}

int list(const QCommandLineParser &parser)
{
    // --json chooses an indented JSON array; otherwise the output is one line per key followed by
    // a count.
    const bool json = parser.isSet(QStringLiteral("json"));
    return withCommandDatabase(kCommand, parser, [json](const Database &db) {
        const QList<ApiKeyInfo> keys = apiKeys(db);
        QTextStream &out = commandOutput();
        if (json) {
            QJsonArray rows;
            // last_used is JSON null, not an empty string, when lastUsed is zero or less.
            for (const ApiKeyInfo &k : keys)
                rows.append(QJsonObject{{QStringLiteral("name"), k.name},
                                        {QStringLiteral("scopes"), QJsonArray::fromStringList(k.scopes)},
                                        {QStringLiteral("created"), when(k.created)},
                                        {QStringLiteral("last_used"),
                                         k.lastUsed > 0 ? QJsonValue(when(k.lastUsed)) : QJsonValue()},
                                        {QStringLiteral("revoked"), k.revoked}});
            out << QJsonDocument(rows).toJson(QJsonDocument::Indented) << Qt::flush;
            return 0;
        }
        for (const ApiKeyInfo &k : keys)
            out << k.name << "  " << k.scopes.join(u',') << "  created " << when(k.created) << "  last used "
                << (k.lastUsed > 0 ? when(k.lastUsed) : QStringLiteral("never"))
                << (k.revoked ? "  [revoked]" : "") << '\n';
        out << keys.size() << " key(s)" << Qt::endl;
        return 0;
    });
}

int revoke(const QCommandLineParser &parser, const QString &name)
{
    return withCommandDatabase(kCommand, parser, [&](const Database &db) {
        Transaction tx(db);
        // When revokeApiKey returns false, the command ends without a commit.
        if (!revokeApiKey(db, name))
            return commandFailure(kCommand, QStringLiteral("no key named %1 in use").arg(name));
        denetimKaydetAdla(db, commandActor(), 0, QStringLiteral("API ANAHTAR IPTAL"), name);
        tx.commit();
        commandOutput() << "key " << name << " revoked" << Qt::endl;
        return 0;
    });
}

int runApiKey(const QCommandLineParser &parser)
{
    const QString action = parser.positionalArguments().value(0);
    const QString name = parser.positionalArguments().value(1).trimmed();
    // list ignores the second argument, so its name is never validated.
    if (action == u"list")
        return list(parser);
    if (action != u"add" && action != u"revoke")
        return commandFailure(kCommand, QStringLiteral("needs add, list or revoke, e.g. api-key add "
                                                       "backoffice --scope import,orders"));
    // The name is checked before add or revoke touch the database.
    if (!isValidApiKeyName(name))
        return commandFailure(kCommand,
                              QStringLiteral("%1 needs a key name of letters, digits, '.', '_' or '-' "
                                             "(at most 64)")
                                  .arg(action));
    return action == u"add" ? add(parser, name) : revoke(parser, name);
}

} // namespace

void installApiKeyCommands(CommandLine &commands)
{
    // Replaces the placeholder run that the command table gives api-key, which otherwise reports
    // the command as unavailable.
    commands.setHandler(kCommand, runApiKey);
}

} // namespace kolvar::server
