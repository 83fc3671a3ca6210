#pragma once

#include "bankpayment.h"
#include "integrationapi.h"
#include "paymentprovider.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace kolvar::server {

class Database;

struct WebHostOptions {
    QHostAddress bindAddress = QHostAddress::Any;
    quint16 port = 8080;
    QString installerPath;              // served as /exe/KolvarSetup.exe; empty = 404
    QList<QHostAddress> trustedProxies; // their X-Forwarded-For is believed by ip.php
    QString tlsCertificate;             // with tlsKey: HTTPS only
    QString tlsKey;
    qsizetype maxBodyBytes = 64 * 1024; // of the pages' forms
    ApiLimits api;                      // the integration API under /api/
    quint16 apiPort = 0;                // also a listener with the API alone; 0: none
    // Each thread serves one connection at a time; with the limits below
    // these bound how long and how many slow or idle connections one address
    // can keep from others.
    int threads = 64;
    int timeoutSeconds = 5; // for the next bytes of a request, or the next request
    // A request must be in whole this long after its first byte (after the
    // connection reached a thread, for its first request), however steadily
    // its bytes arrive.
    int requestTimeoutSeconds = 15;
    // Connections one address may hold, waiting or served; trusted proxies
    // are not counted.
    int maxPerAddress = 16;
    int maxQueued = 1024; // accepted connections waiting for a thread
    // Card payments at the bank's own page. Without it, and without a test
    // provider, the payment page says the virtual POS is not available.
    std::optional<BankPaymentSettings> bank;
    QString firmName = QStringLiteral("Kolvar Otomotiv Yedek Parça San. ve Tic. A.Ş.");
    QString firmAddress = QStringLiteral("Oto Sanayi Sitesi 12. Blok No: 7, Ostim / Ankara");
    QString firmPhone = QStringLiteral("+90 312 000 00 00");
    QString firmMail = QStringLiteral("bilgi@kolvar.example");
};

// The update host and the distributor's web site in one small HTTP server:
// ip.php, the installer download, the account request form, the home page,
// the card-payment page and the integration API (with apiPort also on a
// listener of its own, with the same TLS setting). Runs its own threads; each request handler
// uses the calling thread's database connection. `payments` is the test
// provider (card typed on our page, nothing charged) or null; options.bank
// comes first when both are given.
class WebHost
{
public:
    WebHost(Database &db, WebHostOptions options, std::unique_ptr<PaymentProvider> payments);
    ~WebHost();
    WebHost(const WebHost &) = delete;
    WebHost &operator=(const WebHost &) = delete;

    bool start(QString *error = nullptr); // listening when it returns true
    void stop();                          // waits for running requests
    quint16 port() const;                 // the bound port (useful with port 0)
    quint16 apiPort() const;              // the API's own listener's; 0: none

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kolvar::server
