/*
 * Turns the serve command's options into ServeSettings and runs the server until a stop signal
 * arrives. serveSettingsFrom checks each number against its range, the listen and proxy addresses,
 * the TLS files, the ports and the payment settings, and stops at the first error, whose text goes
 * into *error. runServe then watches SIGTERM and SIGINT, lets the caller's preparation fill the
 * MethodRegistry, starts Front with the settings and runs the Qt event loop. When a stop signal
 * arrives, the Front stops and the loop ends with 0.
 */
#include "servecommand.h"

#include "stopsignals.h"

#include <methods/methodregistry.h>
#include <net/front.h>
#include <net/frontlog.h>
#include <net/tlschannel.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

namespace kolvar::server {

namespace {

// An option that is absent, with no value at all, leaves *out untouched, so the preset value in
// the caller stays. The range is inclusive: "--port 70000" gives "--port expects a whole number
// from 0 to 65535, not \"70000\"".
bool readNumber(const QCommandLineParser &parser, const char *name, qint64 min, qint64 max, qint64 *out,
                QString *error)
{
    const QString option = QLatin1StringView(name);
    // An option that was not set but has a default value from the parser is still parsed and
    // checked.
    if (!parser.isSet(option) && parser.value(option).isEmpty())
        return true;
    bool ok = false;
    const qint64 value = parser.value(option).toLongLong(&ok);
    if (!ok || value < min || value > max) {
        *error = QStringLiteral("--%1 expects a whole number from %2 to %3, not \"%4\"")
                     .arg(option)
                     .arg(min)
                     .arg(max)
                     .arg(parser.value(option));
        return false;
    }
    *out = value;
    return true;
}

// An address the payer's browser is sent to or comes back from: HTTPS, or
// plain HTTP to this machine (a bank simulator, a proxy in front).
bool readPaymentUrl(const QCommandLineParser &parser, const char *name, QUrl *out, QString *error)
{
    const QString option = QLatin1StringView(name);
    // StrictMode makes a malformed address invalid instead of letting it be repaired quietly.
    const QUrl url(parser.value(option), QUrl::StrictMode);
    const bool local = url.host() == u"localhost" || QHostAddress(url.host()).isLoopback();
    // Refuses a missing host, user info such as user:pass@, and plain http to a host that is not
    // local. An empty option gets its own "needs" message.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        !(url.scheme() == u"https" || (url.scheme() == u"http" && local))) {
        *error = parser.value(option).isEmpty()
                     ? QStringLiteral("--payment-provider bank needs --%1").arg(option)
                     : QStringLiteral("--%1 expects an https:// address, not \"%2\"")
                           .arg(option, parser.value(option));
        return false;
    }
    *out = url;
    return true;
}

// The store key: the file's first line. The file must not be readable by
// everybody; the key itself never appears in a message.
bool readStoreKey(const QString &file, QByteArray *key, QString *error)
{
    // A bank provider needs a key file, so an empty name fails.
    if (file.isEmpty()) {
        *error = QStringLiteral("--payment-provider bank needs --payment-store-key-file");
        return false;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the store key file %1: %2").arg(file, f.errorString());
        return false;
    }
    // Checked after opening, and refused if the file can be read by others, whatever its owner and
    // group bits are.
    if (f.permissions() & QFileDevice::ReadOther) {
        *error = QStringLiteral("the store key file %1 is readable by every user; chmod o-r it").arg(file);
        return false;
    }
    *key = f.readLine(4096).trimmed();
    if (key->isEmpty()) {
        *error = QStringLiteral("the store key file %1 holds no key").arg(file);
        return false;
    }
    return true;
}

// "none" or an empty value leaves the payments setting as ServeSettings has it, and "test" needs
// no further options. "bank" needs a merchant id, both addresses and the key file, and settings
// change only when all of them pass.
bool readPayments(const QCommandLineParser &parser, ServeSettings *settings, QString *error)
{
    const QString provider = parser.value(QStringLiteral("payment-provider"));
    if (provider.isEmpty() || provider == u"none")
        return true;
    if (provider == u"test") {
        settings->payments = ServeSettings::Payments::Test;
        return true;
    }
    if (provider != u"bank") {
        *error = QStringLiteral("--payment-provider expects none, test or bank, not \"%1\"").arg(provider);
        return false;
    }
    BankPaymentSettings bank;
    bank.merchantId = parser.value(QStringLiteral("payment-merchant-id")).trimmed();
    if (bank.merchantId.isEmpty()) {
        *error = QStringLiteral("--payment-provider bank needs --payment-merchant-id");
        return false;
    }
    // Evaluated in order with short-circuit, so *error holds the message of the first check that
    // fails.
    if (!readPaymentUrl(parser, "payment-bank-url", &bank.bankUrl, error) ||
        !readPaymentUrl(parser, "payment-callback-url", &bank.callbackUrl, error) ||
        !readStoreKey(parser.value(QStringLiteral("payment-store-key-file")), &bank.storeKey, error))
        return false;
    settings->payments = ServeSettings::Payments::Bank;
    settings->bank = bank;
    return true;
}

} // namespace

// Each local starts from the default in ServeSettings or FrontOptions, so an option left out keeps
// that default. Timeouts are handled in whole seconds and multiplied by 1000 when written back, so
// "--idle-timeout 30" gives idleTimeoutMs 30000.
std::optional<ServeSettings> serveSettingsFrom(const QCommandLineParser &parser, QString *error)
{
    ServeSettings settings;
    FrontOptions &front = settings.front;
    qint64 port = front.port, webPort = settings.webPort, maxFrame = front.maxFrameBytes;
    qint64 idle = front.idleTimeoutMs / 1000, maxConnections = front.maxConnections;
    // Unlike the rest, these start at 0, and they are written into front below, so when the
    // options are left out front.workers, ioThreads and callDelayMs become 0.
    qint64 workers = 0, ioThreads = 0, callDelay = 0;
    qint64 mailAttempts = settings.mail.maxAttempts, mailDelay = settings.mail.firstDelaySeconds,
           mailPoll = settings.mail.pollMs;
    DeliveryPolicy &handover = settings.handover.retry;
    qint64 handoverAttempts = handover.maxAttempts, handoverDelay = handover.firstDelaySeconds,
           handoverPoll = handover.pollMs;
    qint64 frameTimeout = front.frameTimeoutMs / 1000, perAddress = front.maxConnectionsPerAddress;
    qint64 buffered = front.maxBufferedBytes, webThreads = settings.webThreads;
    qint64 webTimeout = settings.webTimeoutSeconds, webRequestTimeout = settings.webRequestTimeoutSeconds;
    qint64 webPerAddress = settings.webMaxPerAddress;
    qint64 apiPort = settings.apiPort, apiMaxBody = settings.apiMaxBodyBytes,
           apiRate = settings.apiCallsPerMinute;
    // Every range is checked before any setting is changed, and the first bad option ends parsing.
    if (!readNumber(parser, "port", 0, 65535, &port, error) ||
        !readNumber(parser, "web-port", 0, 65535, &webPort, error) ||
        !readNumber(parser, "max-frame", 16, qint64(1) << 32, &maxFrame, error) ||
        !readNumber(parser, "idle-timeout", 1, 24 * 3600, &idle, error) ||
        !readNumber(parser, "max-connections", 1, 1'000'000, &maxConnections, error) ||
        !readNumber(parser, "workers", 1, 1024, &workers, error) ||
        !readNumber(parser, "io-threads", 1, 256, &ioThreads, error) ||
        !readNumber(parser, "call-delay-ms", 0, 600'000, &callDelay, error) ||
        !readNumber(parser, "mail-attempts", 1, 100, &mailAttempts, error) ||
        !readNumber(parser, "mail-retry-delay", 1, 24 * 3600, &mailDelay, error) ||
        !readNumber(parser, "mail-poll-ms", 10, 3'600'000, &mailPoll, error) ||
        !readNumber(parser, "handover-attempts", 1, 1000, &handoverAttempts, error) ||
        !readNumber(parser, "handover-retry-delay", 1, 24 * 3600, &handoverDelay, error) ||
        !readNumber(parser, "handover-poll-ms", 10, 3'600'000, &handoverPoll, error) ||
        !readNumber(parser, "frame-timeout", 1, 24 * 3600, &frameTimeout, error) ||
        !readNumber(parser, "max-per-address", 1, 1'000'000, &perAddress, error) ||
        !readNumber(parser, "max-buffered", 16, qint64(1) << 40, &buffered, error) ||
        !readNumber(parser, "web-threads", 1, 4096, &webThreads, error) ||
        !readNumber(parser, "web-timeout", 1, 3600, &webTimeout, error) ||
        !readNumber(parser, "web-request-timeout", 1, 3600, &webRequestTimeout, error) ||
        !readNumber(parser, "web-max-per-address", 1, 1'000'000, &webPerAddress, error) ||
        !readNumber(parser, "api-port", 0, 65535, &apiPort, error) ||
        !readNumber(parser, "api-max-body", 1024, qint64(1) << 40, &apiMaxBody, error) ||
        !readNumber(parser, "api-rate", 1, 1'000'000, &apiRate, error))
        return std::nullopt;
    // Without --listen, front.address keeps its default.
    if (parser.isSet(QStringLiteral("listen"))) {
        if (!front.address.setAddress(parser.value(QStringLiteral("listen")))) {
            *error = QStringLiteral("--listen expects an IP address, not \"%1\"")
                         .arg(parser.value(QStringLiteral("listen")));
            return std::nullopt;
        }
    }
    for (const QString &value : parser.values(QStringLiteral("trusted-proxy"))) {
        for (const QString &address : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QHostAddress proxy(address.trimmed());
            if (proxy.isNull()) {
                *error = QStringLiteral("--trusted-proxy expects an IP address, not \"%1\"").arg(address);
                return std::nullopt;
            }
            front.trustedProxies.append(proxy);
        }
    }
    settings.tlsCertificate = parser.value(QStringLiteral("tls-cert"));
    settings.tlsKey = parser.value(QStringLiteral("tls-key"));
    // A certificate without a key, or a key without a certificate, is refused.
    if (settings.tlsCertificate.isEmpty() != settings.tlsKey.isEmpty()) {
        *error = QStringLiteral("--tls-cert and --tls-key go together");
        return std::nullopt;
    }
    if (!settings.tlsCertificate.isEmpty()) {
        QString tlsError;
        // Loaded now, so unreadable or mismatched files fail at startup with exit 2 instead of at
        // the first connection.
        front.tls = TlsContext::load(settings.tlsCertificate, settings.tlsKey, &tlsError);
        if (!front.tls) {
            *error = QStringLiteral("TLS: %1").arg(tlsError);
            return std::nullopt;
        }
    }
    // The ranges above keep each value within the target type; the largest, 24*3600 seconds,
    // becomes 86,400,000 ms.
    front.port = quint16(port);
    front.maxFrameBytes = maxFrame;
    front.idleTimeoutMs = int(idle * 1000);
    front.maxConnections = int(maxConnections);
    front.workers = int(workers);
    front.ioThreads = int(ioThreads);
    front.callDelayMs = int(callDelay);
    front.frameTimeoutMs = int(frameTimeout * 1000);
    front.maxConnectionsPerAddress = int(perAddress);
    front.maxBufferedBytes = buffered;
    settings.webThreads = int(webThreads);
    settings.webTimeoutSeconds = int(webTimeout);
    settings.webRequestTimeoutSeconds = int(webRequestTimeout);
    settings.webMaxPerAddress = int(webPerAddress);
    settings.webPort = quint16(webPort);
    // An --api-port of 0 skips this check. Any other value needs a web port and must differ from
    // it, so "--api-port 8081 --web-port 8081" is refused.
    if (apiPort != 0 && (webPort == 0 || apiPort == webPort)) {
        *error = webPort == 0 ? QStringLiteral("--api-port needs the web pages (--web-port)")
                              : QStringLiteral("--api-port must differ from --web-port");
        return std::nullopt;
    }
    settings.apiPort = quint16(apiPort);
    settings.apiMaxBodyBytes = apiMaxBody;
    settings.apiCallsPerMinute = int(apiRate);
    settings.mail.maxAttempts = int(mailAttempts);
    settings.mail.firstDelaySeconds = int(mailDelay);
    settings.mail.pollMs = int(mailPoll);
    handover.maxAttempts = int(handoverAttempts);
    handover.firstDelaySeconds = int(handoverDelay);
    handover.pollMs = int(handoverPoll);
    // Payments are read last, after every other setting has passed.
    if (!readPayments(parser, &settings, error))
        return std::nullopt;
    // --db comes first, then $KOLVAR_DB, and the URL may stay empty here.
    settings.databaseUrl = parser.value(QStringLiteral("db"));
    if (settings.databaseUrl.isEmpty())
        settings.databaseUrl = qEnvironmentVariable("KOLVAR_DB");
    return settings;
}

int runServe(const QCommandLineParser &parser, const ServePreparation &prepare)
{
    QString error;
    std::optional<ServeSettings> settings = serveSettingsFrom(parser, &error);
    if (!settings) {
        // Bad options end with exit 2 before any signal watching or storage is set up.
        qCCritical(lcFront).noquote() << error;
        return 2;
    }
    // Before any thread exists, so every thread inherits the blocked signals.
    StopSignals stopSignals;
    // The server still runs when the signals cannot be watched; only the way to stop it changes.
    if (!stopSignals.isValid())
        qCWarning(lcFront) << "cannot watch SIGTERM/SIGINT; stop the server with SIGKILL";

    MethodRegistry registry;
    // The exit code used when the preparation fails; the preparation may replace it, for example
    // with the exit code for a missing database.
    int refusal = 1;
    // An empty preparation is skipped, and the server then starts with an empty registry.
    if (prepare && !prepare(*settings, registry, &error, &refusal)) {
        qCCritical(lcFront).noquote() << "cannot start:" << error;
        return refusal;
    }
    // Front is built after the preparation has filled the registry. Both live on this stack frame
    // until exec returns.
    Front front(settings->front, registry);
    if (!front.start(&error)) {
        qCCritical(lcFront).noquote() << "cannot listen on port" << settings->front.port << ":" << error;
        return 1;
    }
    // Capturing front by reference works because exec below runs inside this scope.
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &front, [&front](int signalNumber) {
        qCInfo(lcFront) << "signal" << signalNumber << "received";
        front.stop();
    });
    // Front's stopped signal ends the event loop with 0, so exec returns only after the Front has
    // stopped.
    QObject::connect(&front, &Front::stopped, qApp, [] { QCoreApplication::exit(0); });
    return QCoreApplication::exec();
}

} // namespace kolvar::server
