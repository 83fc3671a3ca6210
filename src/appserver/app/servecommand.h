#pragma once

#include <exchange/orderpush.h>
#include <mail/outboxworker.h>
#include <net/frontoptions.h>
#include <web/bankpayment.h>

#include <QString>

#include <functional>
#include <optional>

class QCommandLineParser;

namespace kolvar::server {

class MethodRegistry;

struct ServeSettings {
    FrontOptions front;
    QString databaseUrl;
    quint16 webPort = 8080;
    DeliveryPolicy mail;
    exchange::HandoverPolicy handover;
    QString tlsCertificate; // both empty: no TLS
    QString tlsKey;
    int webThreads = 64;
    int webTimeoutSeconds = 5;
    int webRequestTimeoutSeconds = 15;
    int webMaxPerAddress = 16;
    quint16 apiPort = 0;                                // 0: the API only on the web port
    qint64 apiMaxBodyBytes = qint64(256) * 1024 * 1024; // an upload to the integration API
    int apiCallsPerMinute = 120;                        // per API key
    // The web page's card payments: none, the test provider (nothing is
    // charged) or the bank's virtual POS.
    enum class Payments { None, Test, Bank } payments = Payments::None;
    std::optional<BankPaymentSettings> bank; // with Payments::Bank
};

// Reads the serve options; nullopt and *error on a bad value.
std::optional<ServeSettings> serveSettingsFrom(const QCommandLineParser &parser, QString *error);

// Called once before serving begins: registers method bodies and may set the
// worker hooks (a database connection per worker). Returns false with
// *error to refuse to start, with *exitCode when 1 is not the code.
using ServePreparation =
    std::function<bool(ServeSettings &, MethodRegistry &, QString *error, int *exitCode)>;

// Runs the server until SIGTERM or SIGINT; returns the exit code.
int runServe(const QCommandLineParser &parser, const ServePreparation &prepare);

} // namespace kolvar::server
