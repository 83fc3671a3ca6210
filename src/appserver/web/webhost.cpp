/*
 * Runs the customer-facing web host. One GuardedServer serves the HTML pages (home, IP echo,
 * installer download, account request form, card payment) together with the integration API. A
 * second GuardedServer can serve the API alone. The constructor builds the servers and installs
 * their routes; start() binds each one and runs it on its own thread; stop(), also run by the
 * destructor, stops and joins them. With bank settings, payment goes in two steps: a stored order
 * and a signed redirect to the bank, then the bank's answer, settled in bankCallback. Without
 * them, a PaymentProvider charges the card directly.
 */
#include "webhost.h"
#include "guardedserver.h"
#include "webforms.h"
#include "webpages.h"

#include <mail/mailtext.h>
#include <storage/cardpayments.h>
#include <storage/database.h>
#include <storage/outbox.h>
#include <storage/requests.h>
#include <storage/users.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

Q_LOGGING_CATEGORY(lcWeb, "kolvar.web")

namespace kolvar::server {

namespace {

QString qs(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The status is set along with the body, so error pages keep their code; the default of 200 is for
// normal pages.
void sendHtml(httplib::Response &res, const QString &body, int status = 200)
{
    res.status = status;
    res.set_content(body.toStdString(), "text/html; charset=utf-8");
}

bool isPaymentPath(const std::string &path)
{
    // Covers both spellings of the payment page and the bank callback, so the no-store header in
    // settings() reaches every answer that shows an account's amount.
    return path == "//nirvokart.html" || path == "/nirvokart.html" || path == kBankCallbackPath;
}

// The pages run no scripts and load nothing from elsewhere; a form may go
// only to this host and the bank. No page may be framed: the payment page
// inside another site's frame would be a way to take card data or clicks.
std::string contentSecurityPolicy(const WebHostOptions &options)
{
    QString formTargets = QStringLiteral("'self'");
    // Path, query, fragment and user info are stripped from bankUrl, so form-action names only the
    // bank's scheme, host and port.
    if (options.bank)
        formTargets += u' ' + options.bank->bankUrl
                                  .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                            QUrl::RemoveUserInfo)
                                  .toString(QUrl::FullyEncoded);
    return QStringLiteral("default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; form-action %1; "
                          "frame-ancestors 'none'; base-uri 'none'")
        .arg(formTargets)
        .toStdString();
}

} // namespace

// Members initialise in declaration order, and that order matters: server reads options, http
// binds to *server, and api and csp read options. Moving a member above what it uses would hand it
// an unbuilt object.
struct WebHost::Private {
    Database &db;
    WebHostOptions options;
    std::unique_ptr<PaymentProvider> payments;
    std::unique_ptr<GuardedServer> server;
    // Refers to the object server owns, so it stays valid only while server is not reset.
    httplib::Server &http;
    std::thread thread;
    int boundPort = 0;
    IntegrationApi api;
    const std::string csp;
    // The API's own listener (--api-port), when there is one.
    std::unique_ptr<GuardedServer> apiServer;
    std::thread apiThread;
    int apiBoundPort = 0;

    Private(Database &d, WebHostOptions o, std::unique_ptr<PaymentProvider> p)
        : db(d), options(std::move(o)), payments(std::move(p)), server(createServer(options)), http(*server),
          api(d, options.api), csp(contentSecurityPolicy(options))
    {
        // The API's own server exists only for a nonzero apiPort; its routes are added later by
        // apiRoutes().
        if (options.apiPort != 0)
            apiServer = createServer(options);
    }

    static std::unique_ptr<GuardedServer> createServer(const WebHostOptions &options)
    {
        // Both listeners get the same guard limits and the same certificate and key, so the API
        // port uses TLS exactly when the page port does.
        WebGuardLimits limits;
        limits.threads = options.threads;
        limits.maxQueued = options.maxQueued;
        limits.perAddress = options.maxPerAddress;
        limits.requestSeconds = options.requestTimeoutSeconds;
        limits.exempt = options.trustedProxies;
        return std::make_unique<GuardedServer>(limits, QFile::encodeName(options.tlsCertificate),
                                               QFile::encodeName(options.tlsKey));
    }

    void routes();
    void apiRoutes();
    void settings(httplib::Server &server);
    bool listen(GuardedServer &server, quint16 port, int *bound, std::thread *thread, QString *error);
    void ipEcho(const httplib::Request &, httplib::Response &);
    void installer(const httplib::Request &, httplib::Response &);
    void requestFormGet(const httplib::Request &, httplib::Response &);
    void requestFormPost(const httplib::Request &, httplib::Response &);
    void paymentGet(const httplib::Request &, httplib::Response &);
    void paymentPost(const httplib::Request &, httplib::Response &);
    void bankOrder(const httplib::Request &, httplib::Response &);
    void bankCallback(const httplib::Request &, httplib::Response &);
};

// Called once, from the constructor, before start(). It installs the shared settings, the handlers
// that check bodies and shape errors, the page routes and then the API's routes on the same
// server.
void WebHost::Private::routes()
{
    // A plain handler type, so httplib's Post overloads are not ambiguous.
    auto handler = [this](void (Private::*member)(const httplib::Request &, httplib::Response &)) {
        return httplib::Server::Handler([this, member](const httplib::Request &req, httplib::Response &res) {
            (this->*member)(req, res);
        });
    };
    settings(http);
    // The API's uploads are far larger than the pages' forms: httplib's one
    // limit lets them in, and the pages' bodies are held to theirs here,
    // before they are read.
    http.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        // API paths skip the page limit here; they are still held to the payload limit from
        // settings(), the larger of the two limits.
        if (IntegrationApi::isApiPath(req.path))
            return httplib::Server::HandlerResponse::Unhandled;
        if (req.has_header("Content-Length")) {
            // With maxBodyBytes at 65536, a page POST declaring 70000 bytes gets 413, and
            // discardRequestBody is told the length; one declaring 60000 goes on to routing.
            const auto length = req.get_header_value<uint64_t>("Content-Length");
            if (length <= uint64_t(options.maxBodyBytes))
                return httplib::Server::HandlerResponse::Unhandled;
            GuardedServer::discardRequestBody(size_t(length));
            res.status = 413;
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos) {
            res.status = 411; // forms come with their length; unbounded bodies are not read
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Exceptions from any handler end here. Only the path and the exception text are logged, and a
    // page visitor sees a generic error page, not the message.
    http.set_exception_handler(
        [](const httplib::Request &req, httplib::Response &res, std::exception_ptr ep) {
            QString what = QStringLiteral("unknown");
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception &e) {
                what = QString::fromUtf8(e.what());
            } catch (...) {
            }
            qCWarning(lcWeb).noquote() << "request failed:" << qs(req.path) << what;
            if (IntegrationApi::isApiPath(req.path)) {
                res.status = 500;
                IntegrationApi::completeUnrouted(req, res);
                return;
            }
            sendHtml(res,
                     web::page(QStringLiteral("Hata"),
                               QStringLiteral("<h2>Sunucu Hatası</h2><p>İşleminiz "
                                              "tamamlanamadı, lütfen tekrar deneyiniz.</p>")),
                     500);
        });
    // Answers httplib made itself. API paths get JSON, a missing page gets the site's 404 page,
    // and any other answer with an empty body gets its status as plain text.
    http.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        if (IntegrationApi::isApiPath(req.path))
            IntegrationApi::completeUnrouted(req, res);
        else if (res.status == 404)
            sendHtml(res, web::notFound(), 404);
        else if (res.body.empty())
            res.set_content(std::to_string(res.status) + "\n", "text/plain; charset=utf-8");
    });

    http.Get("/", [this](const httplib::Request &, httplib::Response &res) {
        sendHtml(res,
                 web::homePage(options.firmName, options.firmAddress, options.firmPhone, options.firmMail));
    });
    http.Get("/ip.php", handler(&Private::ipEcho));
    http.Get("/exe/KolvarSetup.exe", handler(&Private::installer));
    http.Get("/formmailgonder.aspx", handler(&Private::requestFormGet));
    http.Post("/formmailgonder.aspx", handler(&Private::requestFormPost));
    // The client builds the payment address with a doubled slash.
    for (const char *path : {"//nirvokart.html", "/nirvokart.html"}) {
        http.Get(path, handler(&Private::paymentGet));
        http.Post(path, handler(&Private::paymentPost));
    }
    // The callback route is added only with bank settings, and bankCallback dereferences
    // options.bank because of that.
    if (options.bank)
        http.Post(kBankCallbackPath, handler(&Private::bankCallback));
    // The API's routes share this server, so the pre-routing handler above must let API paths
    // through.
    api.registerRoutes(http);
}

// Timeouts, the body limit and the log line, alike for every listener.
void WebHost::Private::settings(httplib::Server &server)
{
    // The limit is the larger of the page and API limits, so API uploads reach their handlers;
    // page bodies are held to theirs by the pre-routing check.
    server.set_payload_max_length(size_t(std::max<qint64>(options.maxBodyBytes, options.api.maxBodyBytes)));
    server.set_read_timeout(options.timeoutSeconds, 0);
    server.set_keep_alive_timeout(options.timeoutSeconds);
    // Writes get a fixed 30 seconds, and a kept-alive connection serves at most 20 requests.
    server.set_write_timeout(30, 0);
    server.set_keep_alive_max_count(20);
    server.set_logger([](const httplib::Request &req, const httplib::Response &res) {
        if (IntegrationApi::isApiPath(req.path))
            return; // the API logs its calls with the key's name
        // Path only: queries may carry names, and bodies carry card data.
        qCInfo(lcWeb).noquote() << qs(req.remote_addr) << qs(req.method) << qs(req.path) << res.status;
    });
    // Every answer, the API's JSON and the error pages included.
    const bool tls = !options.tlsCertificate.isEmpty();
    // The headers are set after routing, so handlers cannot leave them out. The HSTS header is
    // added only when a certificate is configured.
    server.set_post_routing_handler([this, tls](const httplib::Request &req, httplib::Response &res) {
        res.set_header("Content-Security-Policy", csp);
        res.set_header("X-Frame-Options", "DENY"); // for browsers without frame-ancestors
        res.set_header("X-Content-Type-Options", "nosniff");
        // The payment page's address carries the firm and its balance.
        res.set_header("Referrer-Policy", "no-referrer");
        if (tls)
            res.set_header("Strict-Transport-Security", "max-age=31536000");
        // A handler's own Cache-Control wins; otherwise the payment paths are marked no-store, so
        // the browser keeps no copy of the page.
        if (isPaymentPath(req.path) && !res.has_header("Cache-Control"))
            res.set_header("Cache-Control", "no-store");
    });
}

// No page lives on this listener, so every unrouted or failed call gets a JSON answer. Unlike the
// main host's exception handler, this one logs no exception text.
void WebHost::Private::apiRoutes()
{
    settings(*apiServer);
    apiServer->set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        IntegrationApi::completeUnrouted(req, res);
    });
    apiServer->set_exception_handler(
        [](const httplib::Request &req, httplib::Response &res, std::exception_ptr) {
            qCWarning(lcWeb).noquote() << "request failed:" << qs(req.path);
            res.status = 500;
            IntegrationApi::completeUnrouted(req, res);
        });
    api.registerRoutes(*apiServer);
}

// Answers the caller's address as plain text. X-Forwarded-For counts only when the direct peer
// equals one of the trusted proxies.
void WebHost::Private::ipEcho(const httplib::Request &req, httplib::Response &res)
{
    QString address = qs(req.remote_addr);
    const QHostAddress peer(address);
    const bool trusted = std::any_of(options.trustedProxies.cbegin(), options.trustedProxies.cend(),
                                     [&peer](const QHostAddress &proxy) { return peer.isEqual(proxy); });
    if (trusted && req.has_header("X-Forwarded-For")) {
        // The proxy appends the address it saw last; anything before it
        // came from the caller and proves nothing.
        const QStringList hops = qs(req.get_header_value("X-Forwarded-For")).split(u',');
        const QHostAddress client(hops.last().trimmed());
        // An unparsable last hop leaves the peer's own address in place.
        if (!client.isNull())
            address = client.toString();
    }
    // An IPv4-mapped IPv6 address is shown in dotted IPv4 form. toIPv4Address fails for a true
    // IPv6 address, which is kept as it is.
    if (QHostAddress(address).protocol() == QAbstractSocket::IPv6Protocol) {
        bool ok = false;
        const quint32 v4 = QHostAddress(address).toIPv4Address(&ok);
        if (ok)
            address = QHostAddress(v4).toString();
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(address.toStdString(), "text/plain; charset=utf-8");
}

void WebHost::Private::installer(const httplib::Request &, httplib::Response &res)
{
    // A missing path, something that is not a file, or a file that will not open all give the same
    // 404 page.
    if (options.installerPath.isEmpty() || !QFileInfo(options.installerPath).isFile()) {
        sendHtml(res, web::notFound(), 404);
        return;
    }
    // The file is shared with the content provider, which httplib calls after this handler
    // returns, so the provider's copy keeps it open.
    auto file = std::make_shared<QFile>(options.installerPath);
    if (!file->open(QIODevice::ReadOnly)) {
        sendHtml(res, web::notFound(), 404);
        return;
    }
    const size_t size = size_t(file->size());
    res.set_header("Content-Disposition", "attachment; filename=\"KolvarSetup.exe\"");
    res.set_content_provider(
        size, "application/octet-stream", [file](size_t offset, size_t length, httplib::DataSink &sink) {
            // Each call seeks to httplib's offset and sends at most 256 KiB; a failed seek or an
            // empty read returns false and ends the transfer.
            if (!file->seek(qint64(offset)))
                return false;
            const QByteArray chunk = file->read(qint64(std::min<size_t>(length, 256 * 1024)));
            if (chunk.isEmpty())
                return false;
            return sink.write(chunk.constData(), size_t(chunk.size()));
        });
}

void WebHost::Private::requestFormGet(const httplib::Request &req, httplib::Response &res)
{
    const QString id = web::formValue(req, "id");
    // The same 200-character bound that readAccountRequestForm applies to the posted id.
    if (id.size() > 200) {
        sendHtml(res,
                 web::page(QStringLiteral("Hata"), QStringLiteral("<p class=\"hata\">Geçersiz istek.</p>")),
                 400);
        return;
    }
    sendHtml(res, web::requestForm(id, {}, {}));
}

void WebHost::Private::requestFormPost(const httplib::Request &req, httplib::Response &res)
{
    const web::AccountRequestForm form = web::readAccountRequestForm(req);
    // With errors, the form is shown again with the typed values and status 400; nothing is
    // stored.
    if (!form.errors.isEmpty()) {
        sendHtml(res, web::requestForm(form.machineId, form.values, form.errors), 400);
        return;
    }

    const QString &id = form.machineId;
    // Finds a field by its key in the parsed list; a key not among requestFormFields() gives an
    // empty string.
    const auto value = [&form](const char *key) {
        for (const auto &kv : form.values)
            if (kv.first == QLatin1StringView(key))
                return kv.second;
        return QString();
    };
    AccountRequest request;
    request.machineId = id;
    request.title = kMailKindNewUser;
    request.firm = value("firmaadi");
    request.contact = value("yetkili");
    request.phone = value("telefon");
    request.mail = value("mail");
    request.userName = value("kullaniciadi");
    request.address1 = value("adres1");
    request.address2 = value("adres2");
    request.district = value("ilce");
    request.city = value("sehir");
    request.taxOffice = value("vergidairesi");
    request.taxNumber = value("vergino");
    MailFields fields;
    // The mail lists every form field by its label, with the machine id last.
    for (const auto &f : web::requestFormFields())
        fields.append({f.label, value(f.key)});
    fields.append({QStringLiteral("Bilgisayar ID"), id});

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The request and its mail are written under one Transaction and committed together, once the
    // request number for the mail body is known.
    Transaction tx(db);
    const qint64 no = saveAccountRequest(db, request, now);
    enqueueMail(db, requestMailRecipient(db), mailSubject(kMailKindNewUser, request.firm),
                mailBody(QStringLiteral("İstek no %1").arg(no), fields), 0, now);
    tx.commit();
    sendHtml(res, web::requestThanks(no));
}

void WebHost::Private::paymentGet(const httplib::Request &req, httplib::Response &res)
{
    const web::PaymentQuery q = web::readPaymentQuery(req);
    if (!q.valid) {
        sendHtml(res,
                 web::page(QStringLiteral("Hata"), QStringLiteral("<p class=\"hata\">Geçersiz istek.</p>")),
                 400);
        return;
    }
    // Bank settings take precedence over a provider: with both configured, the bank's amount form
    // is shown, and paymentPost likewise sends the post to bankOrder.
    if (options.bank)
        sendHtml(res, web::bankAmountForm(q.carino, q.firm, q.balance, {}));
    else if (payments)
        sendHtml(res, web::paymentForm(q.carino, q.firm, q.balance, payments->name(), {}));
    else
        sendHtml(res, web::paymentUnavailable(), 503);
}

void WebHost::Private::paymentPost(const httplib::Request &req, httplib::Response &res)
{
    if (options.bank) {
        bankOrder(req, res);
        return;
    }
    if (!payments) {
        sendHtml(res, web::paymentUnavailable(), 503);
        return;
    }
    web::PaymentForm form = web::readPaymentForm(req);
    // Existence is checked only for a usable carino. Otherwise readPaymentForm has already listed
    // the unknown-account error, so it is not listed twice.
    if (form.carino > 0 && !accountExists(db, form.carino))
        form.errors.prepend(web::unknownAccountError());
    if (!form.errors.isEmpty()) {
        sendHtml(res,
                 web::paymentForm(form.carinoText.left(20), form.firm, form.balance, payments->name(),
                                  form.errors),
                 400);
        return;
    }

    const CardPayment &payment = form.payment;
    const PaymentOutcome outcome = payments->charge(payment);
    // A refusal shows the form again with the provider's message, or a default one, and status
    // 402.
    if (!outcome.approved) {
        sendHtml(res,
                 web::paymentForm(
                     form.carinoText, form.firm, form.balance, payments->name(),
                     {outcome.message.isEmpty() ? QStringLiteral("Ödeme onaylanmadı.") : outcome.message}),
                 402);
        return;
    }
    // Only the last four card digits are recorded with the payment.
    const int sequenceNo =
        recordCardPayment(db, {form.carino, payment.amount, payment.holder, payment.cardNumber.right(4),
                               outcome.authorisationCode, outcome.bank, QDateTime::currentDateTime()});
    sendHtml(res, web::paymentDone(form.firm, form.carinoText,
                                   QLocale(QLocale::Turkish).toString(payment.amount, 'f', 2), sequenceNo,
                                   outcome.authorisationCode));
}

// The first step at the bank: an order for the amount, kept here, and the
// signed form that takes the payer to the bank's page.
void WebHost::Private::bankOrder(const httplib::Request &req, httplib::Response &res)
{
    web::PaymentForm form = web::readPaymentForm(req, false);
    if (form.carino > 0 && !accountExists(db, form.carino))
        form.errors.prepend(web::unknownAccountError());
    if (!form.errors.isEmpty()) {
        sendHtml(res, web::bankAmountForm(form.carinoText.left(20), form.firm, form.balance, form.errors),
                 400);
        return;
    }
    const BankPaymentSettings &bank = *options.bank;
    PaymentOrder order;
    order.orderId = newBankOrderId();
    order.carino = form.carino;
    // The amount is stored in hundredths and rounded: 1234.50 becomes 123450, so the callback
    // compares whole numbers.
    order.amountKurus = qRound64(form.payment.amount * 100);
    order.firm = form.firm;
    // The order is stored before the payer leaves, so the callback can find it by id and check its
    // amount.
    issuePaymentOrder(db, order, QDateTime::currentSecsSinceEpoch());
    // A fresh 64-bit random value in hex, passed into the signed request fields.
    const QString nonce = QString::number(QRandomGenerator::system()->generate64(), 16);
    qCInfo(lcWeb).noquote() << "payment order" << order.orderId << "issued for account" << order.carino
                            << "amount" << bankAmountText(order.amountKurus);
    sendHtml(res, web::bankRedirect(form.firm, form.carinoText,
                                    QLocale(QLocale::Turkish).toString(form.payment.amount, 'f', 2),
                                    bank.bankUrl.toString(QUrl::FullyEncoded),
                                    bankRequestFields(bank, order.orderId, order.amountKurus, nonce)));
}

// The bank's answer, through the payer's browser: believed only with the
// store key's hash, for an order issued here, for its amount, once.
void WebHost::Private::bankCallback(const httplib::Request &req, httplib::Response &res)
{
    const BankPaymentSettings &bank = *options.bank;
    const BankResult result = web::readBankResult(req);
    std::optional<PaymentOrder> order;
    // An id that is empty or over 64 characters is not looked up, and order stays empty for
    // judgeBankResult.
    if (!result.orderId.isEmpty() && result.orderId.size() <= 64)
        order = findPaymentOrder(db, result.orderId);
    BankVerdict verdict = judgeBankResult(bank, result, order);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int sequenceNo = 0;
    // order is read through order-> only under the Approved and Declined verdicts, here, in the
    // log line and in the page below.
    if (verdict == BankVerdict::Approved) {
        QString last4;
        // Takes the last four digits of the masked number, reading right to left and skipping mask
        // characters: "12****3456" gives "3456".
        for (qsizetype i = result.maskedPan.size() - 1; i >= 0 && last4.size() < 4; --i)
            if (result.maskedPan.at(i).isDigit())
                last4.prepend(result.maskedPan.at(i));
        // The booked amount is the stored order's, not the bank's text. An empty result means the
        // order was already settled.
        const auto booked = settlePaymentOrder(db, order->orderId,
                                               {order->carino, double(order->amountKurus) / 100,
                                                result.holder.left(60), last4, result.authCode.left(40),
                                                bank.bankUrl.host(), QDateTime::currentDateTime()},
                                               now);
        if (booked)
            sequenceNo = *booked;
        else
            verdict = BankVerdict::Settled; // another answer for the order came first
    } else if (verdict == BankVerdict::Declined &&
               !declinePaymentOrder(db, order->orderId, result.message, now)) {
        verdict = BankVerdict::Settled;
    }

    // The order id as sent, bounded: a forged one is still worth seeing.
    const QString orderText = result.orderId.left(64);
    // Expected outcomes are logged at info with the account; any other verdict is logged as a
    // warning with the sender's address.
    if (verdict == BankVerdict::Approved || verdict == BankVerdict::Declined)
        qCInfo(lcWeb).noquote() << "payment order" << orderText << "for account" << order->carino
                                << verdictName(verdict);
    else
        qCWarning(lcWeb).noquote() << "bank result from" << qs(req.remote_addr) << "for payment order"
                                   << orderText << verdictName(verdict);

    // Status codes: 402 for a bank decline, 409 for an order already settled, and 400 for a forged
    // answer, an unknown order or a changed amount.
    switch (verdict) {
    case BankVerdict::Approved:
        sendHtml(res, web::paymentDone(
                          order->firm, QString::number(order->carino),
                          QLocale(QLocale::Turkish).toString(double(order->amountKurus) / 100, 'f', 2),
                          sequenceNo, result.authCode.left(40)));
        return;
    case BankVerdict::Declined:
        sendHtml(res,
                 web::paymentRefused(result.message.trimmed().isEmpty()
                                         ? verdictText(verdict)
                                         : verdictText(verdict) + u' ' + result.message.trimmed().left(200)),
                 402);
        return;
    case BankVerdict::Settled: sendHtml(res, web::paymentRefused(verdictText(verdict)), 409); return;
    case BankVerdict::Forged:
    case BankVerdict::UnknownOrder:
    case BankVerdict::AmountChanged: sendHtml(res, web::paymentRefused(verdictText(verdict)), 400); return;
    }
}

WebHost::WebHost(Database &db, WebHostOptions options, std::unique_ptr<PaymentProvider> payments)
    : d(std::make_unique<Private>(db, std::move(options), std::move(payments)))
{
    // Routes are installed here, before start(), so a listening server always has its handlers.
    d->routes();
    if (d->apiServer)
        d->apiRoutes();
}

WebHost::~WebHost()
{
    stop();
}

bool WebHost::Private::listen(GuardedServer &target, quint16 port, int *bound, std::thread *runner,
                              QString *error)
{
    const std::string host = options.bindAddress.toString().toStdString();
    // Port 0 lets the system pick one. bound gets the port, or a value of 0 or below on failure.
    if (port == 0)
        *bound = target.bind_to_any_port(host);
    else
        *bound = target.bind_to_port(host, port) ? port : -1;
    if (*bound <= 0) {
        if (error)
            *error = QStringLiteral("web host cannot listen on %1:%2")
                         .arg(options.bindAddress.toString())
                         .arg(port);
        return false;
    }
    // The thread holds target by reference, so the server must outlive it; stop() joins it. The
    // wait gives up after about 5000 one-millisecond tries and returns true regardless.
    target.setListenBacklog(1024);
    *runner = std::thread([&target] { target.listen_after_bind(); });
    // httplib's stop() does nothing until the loop runs: a stop right after
    // the start would leave the thread listening and its join waiting forever.
    for (int i = 0; i < 5000 && !target.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

bool WebHost::start(QString *error)
{
    // Both servers' certificates are checked before anything binds, so a bad key starts neither.
    if (!d->http.is_valid() || (d->apiServer && !d->apiServer->is_valid())) {
        if (error)
            *error = QStringLiteral("web host cannot use the certificate %1 with the key %2")
                         .arg(d->options.tlsCertificate, d->options.tlsKey);
        return false;
    }
    if (!d->listen(*d->server, d->options.port, &d->boundPort, &d->thread, error))
        return false;
    const char *scheme = d->options.tlsCertificate.isEmpty() ? "(HTTP)" : "(HTTPS)";
    qCInfo(lcWeb).noquote() << "web host listening on" << d->options.bindAddress.toString() << d->boundPort
                            << scheme;
    if (d->apiServer) {
        // If the API port fails, stop() also shuts down the page listener already running, so
        // start() fails as a whole.
        if (!d->listen(*d->apiServer, d->options.apiPort, &d->apiBoundPort, &d->apiThread, error)) {
            stop();
            return false;
        }
        qCInfo(lcWeb).noquote() << "integration API also listening on" << d->options.bindAddress.toString()
                                << d->apiBoundPort << scheme;
    }
    return true;
}

void WebHost::stop()
{
    // Only joinable threads are stopped, so a second call, or a call before start(), does nothing.
    if (d->thread.joinable()) {
        d->http.stop();
        d->thread.join();
    }
    if (d->apiThread.joinable()) {
        d->apiServer->stop();
        d->apiThread.join();
    }
}

quint16 WebHost::port() const
{
    // Gives 0 before start or after a failed bind, when boundPort is 0 or -1.
    return quint16(std::max(0, d->boundPort));
}

quint16 WebHost::apiPort() const
{
    return quint16(std::max(0, d->apiBoundPort));
}

} // namespace kolvar::server
