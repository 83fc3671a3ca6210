#include <app/commandline.h>
#include <app/commands.h>
#include <app/logging.h>
#include <app/servecommand.h>
#include <exchange/orderpush.h>
#include <mail/outboxworker.h>
#include <methods/businessmethods.h>
#include <methods/echomethods.h>
#include <methods/methodregistry.h>
#include <storage/database.h>
#include <web/webhost.h>

#include <QGuiApplication>

using namespace kolvar::server;

int main(int argc, char **argv)
{
    // Receipts and reports need Qt's font database, which comes with a GUI
    // application. A server has no windows: the offscreen platform, whatever
    // the environment says, so that a QT_QPA_PLATFORM meant for desktop
    // programs cannot stop it where there is no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own event loop rather than GLib's, which wakes itself with a
    // write for every socket added to or removed from its poll set: three
    // system calls more for every connection the front serves.
    qputenv("QT_NO_GLIB", "1");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kolvar-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral("7"));
    installServerLogging();

    CommandLine commands;
    installStorageCommands(commands);
    std::unique_ptr<WebHost> web;
    std::unique_ptr<OutboxWorker> mail;
    std::unique_ptr<exchange::HandoverWorker> handover;
    commands.setHandler(QStringLiteral("serve"), [&web, &mail, &handover](const QCommandLineParser &parser) {
        return runServe(parser, [&web, &mail, &handover, &parser](ServeSettings &settings,
                                                                  MethodRegistry &registry, QString *error,
                                                                  int *exitCode) {
            registerEchoMethods(registry);
            if (!prepareStorageForServing(settings, registry, error, registerBusinessMethods, exitCode))
                return false;
            // Mail from the methods and the web form goes out while serving.
            mail = std::make_unique<OutboxWorker>(*Database::instance(), settings.mail);
            mail->start();
            // Orders go to the back office while aktarim_url is set; the
            // worker looks at the setting on every pass.
            handover = std::make_unique<exchange::HandoverWorker>(*Database::instance(), settings.handover);
            handover->start();
            if (settings.webPort == 0)
                return true; // web pages served elsewhere
            WebHostOptions options;
            options.bindAddress = settings.front.address;
            options.port = settings.webPort;
            options.threads = settings.webThreads;
            options.timeoutSeconds = settings.webTimeoutSeconds;
            options.requestTimeoutSeconds = settings.webRequestTimeoutSeconds;
            options.maxPerAddress = settings.webMaxPerAddress;
            options.installerPath = parser.value(QStringLiteral("installer"));
            options.trustedProxies = settings.front.trustedProxies;
            options.tlsCertificate = settings.tlsCertificate;
            options.tlsKey = settings.tlsKey;
            options.apiPort = settings.apiPort;
            options.api.maxBodyBytes = settings.apiMaxBodyBytes;
            options.api.callsPerMinute = settings.apiCallsPerMinute;
            options.bank = settings.bank;
            std::unique_ptr<PaymentProvider> payments;
            if (settings.payments == ServeSettings::Payments::Test)
                payments = createTestPaymentProvider();
            web = std::make_unique<WebHost>(*Database::instance(), options, std::move(payments));
            return web->start(error);
        });
    });
    const int code = commands.exec(QCoreApplication::arguments());
    handover.reset();
    mail.reset();
    web.reset(); // before the database goes
    return code;
}
