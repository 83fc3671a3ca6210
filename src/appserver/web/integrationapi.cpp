/*
 * Serves the integration HTTP API. registerRoutes turns each entry of integrationApiRoutes into an
 * httplib regex bound to a Private handler, and every call then goes through Private::serve. serve
 * checks the bearer key, the per-key rate and the route's scope, runs the route's body, drains any
 * unread request body, and logs and audits the call. POST bodies are streamed by receive into a
 * temporary file and hashed on the way; that hash, with the method, path and query parameters,
 * drives the idempotency check that can replay a stored answer. Imports go to exchange::runImport,
 * and JSON order states are first rewritten into the CSV the importer reads.
 */
#include "integrationapi.h"
#include "guardedserver.h"

#include <exchange/importer.h>
#include <exchange/orderexport.h>
#include <storage/apikeys.h>
#include <storage/audit.h>
#include <storage/database.h>
#include <storage/handover.h>

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <httplib.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>

// Defines the lcApi category that the calls below log to.
Q_LOGGING_CATEGORY(lcApi, "kolvar.api")

namespace kolvar::server {

namespace {

// These serve as route scopes (import, orders) and as import kinds (pictures, order-states).
const QString kImport = QStringLiteral("import");
const QString kOrders = QStringLiteral("orders");
const QString kPictures = QStringLiteral("pictures");
const QString kOrderStates = QStringLiteral("order-states");
// Compared with the lower-cased media type of an import's Content-Type.
constexpr auto kXlsxType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
// A JSON body is parsed in memory, unlike a file.
constexpr qint64 kMaxJsonBytes = 16 * 1024 * 1024;
// Counted in bytes of the header value, before the caller's name is put in front.
constexpr int kMaxIdempotencyKey = 200;
// Orders per GET: the back office pages by marking what it took.
constexpr int kDefaultOrders = 100;
// Upper bound for the limit parameter of GET /api/v1/orders.
constexpr int kMaxOrders = 1000;

QString qs(const std::string &s)
{
    // Takes the bytes as UTF-8; invalid sequences become replacement characters.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Any value that is not an array is sent as an object, so a string or number here would go out as
// {}.
void answerJson(httplib::Response &res, int status, const QJsonValue &body)
{
    res.status = status;
    const QByteArray text = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                           : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    res.set_content(text.toStdString(), "application/json; charset=utf-8");
}

void answerError(httplib::Response &res, int status, const QString &message)
{
    answerJson(res, status, QJsonObject{{QStringLiteral("error"), message}});
}

// The media type without parameters, lower case.
QString mediaType(const httplib::Request &req)
{
    // "Text/CSV; charset=utf-8" gives "text/csv"; a missing header gives an empty string.
    return qs(req.get_header_value("Content-Type")).section(u';', 0, 0).trimmed().toLower();
}

// A token bucket per key name: a minute's worth of calls at once, then one
// every 60/rate seconds.
class RateLimiter
{
public:
    // A rate below 1 is raised to 1 call per minute.
    explicit RateLimiter(int perMinute) : m_perMinute(std::max(1, perMinute)) {}

    // True when the call may go on; otherwise *retryAfter is the seconds
    // until the next token.
    bool take(const QString &name, int *retryAfter)
    {
        // Steady-clock seconds as a double, so refills count fractions of a token.
        const double now = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
        const double perSecond = m_perMinute / 60.0;
        std::lock_guard lock(m_mutex);
        auto it = m_buckets.find(name);
        if (it == m_buckets.end())
            it = m_buckets.insert(name, {double(m_perMinute), now});
        Bucket &b = *it;
        // Refill: at 60 per minute, 0.5 s since the last call adds 0.5 tokens, and the bucket
        // never holds more than m_perMinute.
        b.tokens = std::min(double(m_perMinute), b.tokens + (now - b.at) * perSecond);
        b.at = now;
        if (b.tokens >= 1.0) {
            b.tokens -= 1.0;
            return true;
        }
        *retryAfter = std::max(1, int(std::ceil((1.0 - b.tokens) / perSecond)));
        return false;
    }

private:
    using Clock = std::chrono::steady_clock;
    // tokens may be fractional; at is the steady-clock time of the last refill, in seconds.
    struct Bucket {
        double tokens = 0;
        double at = 0;
    };
    const int m_perMinute;
    std::mutex m_mutex;
    QHash<QString, Bucket> m_buckets;
};

// A request body on disk, with the hash the idempotency check compares.
struct Upload {
    // QTemporaryDir removes its folder when destroyed, so the uploaded file lives only as long as
    // the Upload.
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    // Bytes received and written.
    qint64 size = 0;
    QByteArray sha256; // hex of the body
    QByteArray head;   // its first bytes
};

// Converts the JSON order states to the CSV the importer reads; an empty
// text with *error when the JSON is not what the route takes.
QByteArray orderStatesCsv(const QByteArray &json, QString *error)
{
    // Returns an empty text on each failure, and every success starts with the header row, so
    // callers test isEmpty() for failure.
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull()) {
        *error = QStringLiteral("the body is not JSON: %1 at byte %2")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return {};
    }
    if (!doc.isArray()) {
        *error = QStringLiteral("the body must be an array of {\"order\", \"state\", \"lines\"}");
        return {};
    }
    // Quotes a cell holding ;, ", CR or LF and doubles inner quotes: a"b becomes "a""b".
    const auto cell = [](QString text) {
        if (text.contains(u';') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r'))
            text = u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
        return text;
    };
    const auto whole = [](const QJsonValue &v, qint64 *out) {
        // Accepts only JSON numbers with no fraction and a magnitude up to 1e15: 12 and 12.0 pass,
        // 12.5 and "12" fail.
        if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble()) || std::abs(v.toDouble()) > 1e15)
            return false;
        *out = qint64(v.toDouble());
        return true;
    };
    // Header row with the importer's column names, and CRLF line ends like every row.
    QByteArray csv = "siparis_no;durum;stok_kodu;teslim_edilen\r\n";
    const QJsonArray entries = doc.array();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonObject o = entries.at(i).toObject();
        const QString at = QStringLiteral("entry %1").arg(i + 1);
        qint64 order = 0, state = 0;
        // A non-object entry turns into an empty object and fails here, naming its position
        // counted from 1.
        if (!entries.at(i).isObject() || !whole(o.value(QStringLiteral("order")), &order) || order <= 0) {
            *error = at + QStringLiteral(": \"order\" must be an order number");
            return {};
        }
        if (!whole(o.value(QStringLiteral("state")), &state)) {
            *error = at + QStringLiteral(": \"state\" must be a whole number");
            return {};
        }
        // The first two cells of every row of this entry, such as "123;4;".
        const QString head = QStringLiteral("%1;%2;").arg(order).arg(state);
        const QJsonValue linesValue = o.value(QStringLiteral("lines"));
        // A missing or null "lines" counts as none; any other non-array is an error.
        if (!linesValue.isUndefined() && !linesValue.isNull() && !linesValue.isArray()) {
            *error = at + QStringLiteral(": \"lines\" must be an array");
            return {};
        }
        const QJsonArray lines = linesValue.toArray();
        // An order with no lines still gives one row, with an empty code and an empty delivered
        // cell: "123;4;;".
        if (lines.isEmpty())
            csv += (head + u';' + QStringLiteral("\r\n")).toUtf8();
        for (const QJsonValue &lineValue : lines) {
            const QJsonObject line = lineValue.toObject();
            const QJsonValue code = line.value(QStringLiteral("code"));
            const QJsonValue delivered = line.value(QStringLiteral("delivered"));
            if (!code.isString() || code.toString().trimmed().isEmpty() || !delivered.isDouble() ||
                !std::isfinite(delivered.toDouble())) {
                *error =
                    at + QStringLiteral(": each line needs \"code\" (text) and \"delivered\" (a number)");
                return {};
            }
            // delivered with up to 15 significant digits and always a '.' decimal point: 2.5 gives
            // "2.5", 3 gives "3".
            csv += (head + cell(code.toString()) + u';' + QString::number(delivered.toDouble(), 'g', 15) +
                    QStringLiteral("\r\n"))
                       .toUtf8();
        }
    }
    return csv;
}

} // namespace

// Each route pairs a method and a path, whose {name} parts become capture groups in
// registerRoutes, with the scope a key needs for it.
QList<ApiRoute> integrationApiRoutes()
{
    return {
        {QStringLiteral("POST"), QStringLiteral("/api/v1/import/{kind}"), kImport},
        {QStringLiteral("GET"), QStringLiteral("/api/v1/orders"), kOrders},
        {QStringLiteral("POST"), QStringLiteral("/api/v1/orders/{number}/handed-over"), kOrders},
        {QStringLiteral("POST"), QStringLiteral("/api/v1/order-states"), kOrders},
    };
}

struct IntegrationApi::Private {
    Database &db;
    const ApiLimits limits;
    RateLimiter rate;

    // The rate limiter is shared by every route and keyed by the caller's name.
    Private(Database &d, ApiLimits l) : db(d), limits(l), rate(l.callsPerMinute) {}

    // One call as it goes through the checks common to every route.
    struct Call {
        const httplib::Request &req;
        httplib::Response &res;
        // Null for GET routes, where there is no body to read.
        const httplib::ContentReader *reader = nullptr; // POST
        // Set once the body has been read or discarded, so drain does not read it again.
        bool bodyRead = false;
        // Its name stays empty until admit finds the key; serve uses that to skip the audit row.
        ApiCaller caller;
    };
    using Body = std::function<void(Call &)>;

    void serve(const ApiRoute &route, const Body &body, const httplib::Request &req, httplib::Response &res,
               const httplib::ContentReader *reader);
    bool admit(const ApiRoute &route, Call &c);
    void drain(Call &c);
    std::optional<Upload> receive(Call &c, qint64 limit, const QString &suffix);
    QString requestHash(const Call &c, const QByteArray &bodySha256) const;
    void idempotent(Call &c, const QByteArray &bodySha256, const std::function<void()> &work);
    void runImport(Call &c, const QString &path, exchange::ImportOptions options);

    bool knownKind(Call &c, const QString &kind);
    void importFile(Call &c);
    void orderStates(Call &c);
    void orders(Call &c);
    void handedOver(Call &c);
};

// Checks in order: key, rate, scope. The rate is taken and the key's use is recorded before the
// scope check, so a call refused for scope still spends a token.
bool IntegrationApi::Private::admit(const ApiRoute &route, Call &c)
{
    const std::string authorization = c.req.get_header_value("Authorization");
    std::optional<ApiCaller> caller;
    // The header must be longer than "Bearer ", whose prefix is matched ignoring case: "bearer
    // abc" looks up the secret "abc" after trimming.
    if (authorization.size() > 7 &&
        qs(authorization.substr(0, 7)).compare(u"Bearer ", Qt::CaseInsensitive) == 0)
        caller = apiCallerBySecret(db, qs(authorization.substr(7)).trimmed());
    // A missing header, another scheme and an unknown secret all get the same 401.
    if (!caller) {
        c.res.set_header("WWW-Authenticate", "Bearer");
        answerError(c.res, 401, QStringLiteral("a valid key is needed: Authorization: Bearer <key>"));
        return false;
    }
    c.caller = *caller;
    int retryAfter = 0;
    if (!rate.take(c.caller.name, &retryAfter)) {
        c.res.set_header("Retry-After", std::to_string(retryAfter));
        answerError(c.res, 429, QStringLiteral("too many calls; try again in %1 s").arg(retryAfter));
        return false;
    }
    touchApiKey(db, c.caller.name, QDateTime::currentSecsSinceEpoch());
    if (!c.caller.allows(route.scope)) {
        answerError(c.res, 403,
                    QStringLiteral("the key %1 lacks the scope %2").arg(c.caller.name, route.scope));
        return false;
    }
    return true;
}

void IntegrationApi::Private::serve(const ApiRoute &route, const Body &body, const httplib::Request &req,
                                    httplib::Response &res, const httplib::ContentReader *reader)
{
    QElapsedTimer timer;
    timer.start();
    Call c{req, res, reader, false, {}};
    // An exception from admit or a route body becomes a 500, and drain, logging and auditing still
    // run after it.
    try {
        if (admit(route, c))
            body(c);
    } catch (const std::exception &e) {
        qCWarning(lcApi).noquote() << "call failed:" << qs(req.method) << qs(req.path)
                                   << QString::fromUtf8(e.what());
        answerError(res, 500, QStringLiteral("the server could not complete the call; try again"));
    }
    // Drains before the log line, so the client can read the answer instead of seeing the
    // connection reset.
    drain(c);
    // Set on every answer from these routes, replayed and refused ones included.
    res.set_header("Cache-Control", "no-store");
    const QString who = c.caller.name.isEmpty() ? QStringLiteral("-") : c.caller.name;
    qCInfo(lcApi).noquote() << qs(req.remote_addr) << who << qs(req.method) << qs(req.path) << res.status
                            << timer.elapsed() << "ms";
    // Only calls with a known key leave a row: anyone could fill the trail
    // with refused ones.
    if (c.caller.name.isEmpty())
        return;
    // The answer is already built, so a failed audit write is only logged.
    try {
        denetimKaydetAdla(db, QStringLiteral("api:") + c.caller.name, 0, QStringLiteral("API"),
                          QStringLiteral("%1 %2 %3").arg(qs(req.method), qs(req.path)).arg(res.status));
    } catch (const StorageError &e) {
        qCWarning(lcApi).noquote() << "no audit row for" << qs(req.path) << e.message();
    }
}

// An answer given before the body was read: the client is still sending it
// and would see the connection reset instead of the answer.
void IntegrationApi::Private::drain(Call &c)
{
    // Nothing to do for GET or when the body has been consumed already.
    if (!c.reader || c.bodyRead)
        return;
    c.bodyRead = true;
    // With a declared length, discards exactly that many bytes through the current stream, under
    // its deadline; the result is not checked, since the answer is already chosen.
    if (c.req.has_header("Content-Length")) {
        GuardedServer::discardRequestBody(size_t(c.req.get_header_value<uint64_t>("Content-Length")));
        return;
    }
    // Without a length, the reader runs with a sink that keeps nothing. The status is restored
    // afterwards, so the answer already chosen is the one sent.
    const int status = c.res.status;
    (*c.reader)([](const char *, size_t) { return true; });
    c.res.status = status;
}

std::optional<Upload> IntegrationApi::Private::receive(Call &c, qint64 limit, const QString &suffix)
{
    // Refused from the declared length before any byte is read; a body sent without a length is
    // checked chunk by chunk below.
    if (c.req.has_header("Content-Length") &&
        qint64(c.req.get_header_value<uint64_t>("Content-Length")) > limit) {
        answerError(c.res, 413, QStringLiteral("the body is larger than %1 bytes").arg(limit));
        return std::nullopt;
    }
    Upload up;
    // QTemporaryDir fills in the XXXXXX part with a unique name.
    up.dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kolvar-api-XXXXXX"));
    QFile file(up.dir->filePath(QStringLiteral("upload")));
    if (!up.dir->isValid() || !file.open(QIODevice::WriteOnly)) {
        answerError(c.res, 500, QStringLiteral("the server has no room for the upload"));
        return std::nullopt;
    }
    // The key has passed admit, so this call's request gets uploadSeconds from now.
    GuardedServer::extendRequestDeadline(limits.uploadSeconds);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    bool tooLarge = false, writeFailed = false;
    // Set before reading, so drain never reads a body that failed part way.
    c.bodyRead = true;
    const int status = c.res.status;
    const bool complete = (*c.reader)([&](const char *data, size_t length) {
        // Checked before writing: with a limit of 100 and 90 bytes received, a 20-byte chunk stops
        // the read, and size stays at 90.
        if (up.size + qint64(length) > limit) {
            tooLarge = true;
            return false;
        }
        // head stays a prefix of the body, holding at least min(8, size) bytes: a short chunk is
        // taken whole, and a chunk of 8 or more gives 8 bytes and ends the collecting.
        if (up.head.size() < 8)
            up.head += QByteArray(data, qsizetype(std::min<size_t>(length, 8)));
        // Every accepted byte goes into the hash, so sha256 covers the whole body.
        hash.addData(QByteArrayView(data, qsizetype(length)));
        if (file.write(data, qint64(length)) != qint64(length)) {
            writeFailed = true;
            return false;
        }
        up.size += qint64(length);
        return true;
    });
    c.res.status = status;
    file.close();
    if (tooLarge || (!complete && c.res.status == 413)) {
        answerError(c.res, 413, QStringLiteral("the body is larger than %1 bytes").arg(limit));
        return std::nullopt;
    }
    // Checks run in order: too large, write failure, incomplete body.
    if (writeFailed) {
        answerError(c.res, 500, QStringLiteral("the server has no room for the upload"));
        return std::nullopt;
    }
    if (!complete) {
        answerError(c.res, 400, QStringLiteral("the body was not received in whole"));
        return std::nullopt;
    }
    // Written as "upload" and renamed with the suffix only when one is given; an empty suffix
    // keeps the bare name for importFile to complete.
    up.path = up.dir->filePath(QStringLiteral("upload") + suffix);
    if (!suffix.isEmpty() && !file.rename(up.path)) {
        answerError(c.res, 500, QStringLiteral("the server has no room for the upload"));
        return std::nullopt;
    }
    // Lower-case hex digest of the whole body.
    up.sha256 = hash.result().toHex();
    return up;
}

QString IntegrationApi::Private::requestHash(const Call &c, const QByteArray &bodySha256) const
{
    // Hashes the method, path, query parameters and body hash together. The parameters come in key
    // order: "?b=2&a=1" gives "a=1&b=2&".
    std::string text = c.req.method + '\n' + c.req.path + '\n';
    for (const auto &[key, value] : c.req.params) // a multimap: in key order
        text += key + '=' + value + '&';
    text += '\n' + bodySha256.toStdString();
    return QString::fromLatin1(QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())),
                                                        QCryptographicHash::Sha256)
                                   .toHex());
}

void IntegrationApi::Private::idempotent(Call &c, const QByteArray &bodySha256,
                                         const std::function<void()> &work)
{
    const std::string header = c.req.get_header_value("Idempotency-Key");
    // Without the header, the call runs every time.
    if (header.empty()) {
        work();
        return;
    }
    if (header.size() > size_t(kMaxIdempotencyKey)) {
        answerError(c.res, 400,
                    QStringLiteral("Idempotency-Key is longer than %1 characters").arg(kMaxIdempotencyKey));
        return;
    }
    // Prefixed with the caller's name, so two keys can use the same header value independently.
    const QString key = c.caller.name + u':' + qs(header);
    // Stores the request hash with the key, so a later call with the same key but another request
    // is refused as a mismatch.
    const ApiOperation op =
        reserveApiOperation(db, key, requestHash(c, bodySha256), QDateTime::currentSecsSinceEpoch());
    switch (op.outcome) {
    case ApiOperation::Replay:
        // Replays the stored status and body unchanged, marked by the Idempotent-Replayed header.
        c.res.status = op.status;
        c.res.set_content(op.body.toStdString(), "application/json; charset=utf-8");
        c.res.set_header("Idempotent-Replayed", "true");
        return;
    case ApiOperation::Mismatch:
        answerError(c.res, 422, QStringLiteral("this Idempotency-Key was used for another request"));
        return;
    case ApiOperation::InProgress:
        // Another call with this key has reserved it and not yet finished.
        c.res.set_header("Retry-After", "5");
        answerError(c.res, 409,
                    QStringLiteral("the first request with this Idempotency-Key is still running"));
        return;
    case ApiOperation::Reserved: break;
    }
    try {
        work();
    } catch (...) {
        dropApiOperation(db, key);
        throw;
    }
    // A server failure is no answer to keep: a retry runs the call again.
    if (c.res.status >= 500)
        dropApiOperation(db, key);
    else
        finishApiOperation(db, key, c.res.status, QByteArray::fromStdString(c.res.body));
}

void IntegrationApi::Private::runImport(Call &c, const QString &path, exchange::ImportOptions options)
{
    // Imports through the API are attributed to "api:" plus the key's name.
    options.actor = QStringLiteral("api:") + c.caller.name;
    const exchange::ImportReport report = exchange::runImport(db, path, options);
    // A report that is not ok still carries its details, answered as 422.
    answerJson(c.res, report.ok() ? 200 : 422, report.toJson());
}

bool IntegrationApi::Private::knownKind(Call &c, const QString &kind)
{
    // Also lets an unknown kind be answered with the list of known kinds.
    if (exchange::importKinds().contains(kind))
        return true;
    answerError(c.res, 404,
                QStringLiteral("no import of the kind \"%1\"; the kinds are: %2")
                    .arg(kind, exchange::importKinds().join(QStringLiteral(", "))));
    return false;
}

void IntegrationApi::Private::importFile(Call &c)
{
    // The {kind} capture of the route's regex.
    const QString kind = qs(c.req.matches[1].str());
    if (!knownKind(c, kind))
        return;
    exchange::ImportOptions options;
    options.kind = kind;
    // An absent parameter keeps the option's default; true, 1, false and 0 are accepted in any
    // case, so "yes" gets 400.
    const auto flag = [&c](const char *name, bool *out) {
        if (!c.req.has_param(name))
            return true;
        const QString v = qs(c.req.get_param_value(name)).toLower();
        *out = v == u"true" || v == u"1";
        if (*out || v == u"false" || v == u"0")
            return true;
        answerError(c.res, 400, QStringLiteral("%1 takes true or false").arg(QLatin1StringView(name)));
        return false;
    };
    if (!flag("dry_run", &options.dryRun) || !flag("skip_bad_rows", &options.skipBadRows))
        return;
    const QString mode = qs(c.req.get_param_value("mode"));
    // An empty mode or "upsert" leaves the default mode.
    if (mode == u"replace")
        options.mode = exchange::ImportMode::Replace;
    else if (!mode.isEmpty() && mode != u"upsert")
        return answerError(c.res, 400, QStringLiteral("mode takes upsert or replace"));
    const QString decimal = qs(c.req.get_param_value("decimal"));
    // Only a single "," or "." is accepted; an empty value leaves the option's default.
    if (decimal == u"," || decimal == u".")
        options.decimal = decimal.at(0);
    else if (!decimal.isEmpty())
        return answerError(c.res, 400, QStringLiteral("decimal takes , or ."));
    options.sheet = qs(c.req.get_param_value("sheet"));

    const QString type = mediaType(c.req);
    // No Content-Type or application/octet-stream means the file type is taken from the body's
    // first bytes.
    const bool anyType = type.isEmpty() || type == u"application/octet-stream";
    QString suffix;
    // Pictures always get the .zip suffix whenever their media type is accepted.
    if (kind == kPictures) {
        // The importer takes a folder or a .zip; over HTTP only the .zip.
        if (!anyType && type != u"application/zip")
            return answerError(
                c.res, 415,
                QStringLiteral("pictures come as a .zip file (application/zip), not %1").arg(type));
        suffix = QStringLiteral(".zip");
    } else if (type == u"text/csv") {
        suffix = QStringLiteral(".csv");
    } else if (type == QLatin1StringView(kXlsxType)) {
        suffix = QStringLiteral(".xlsx");
    } else if (!anyType) {
        return answerError(c.res, 415,
                           QStringLiteral("the body is a CSV file (text/csv) or a workbook (%1), not %2")
                               .arg(QLatin1StringView(kXlsxType), type));
    }
    // The suffix is empty when the type was left open, to be decided from the body.
    std::optional<Upload> up = receive(c, limits.maxBodyBytes, suffix);
    if (!up)
        return;
    if (suffix.isEmpty()) { // a workbook is a zip file
        // head holds the first four bytes whenever the body has them; a body that does not start
        // with the zip signature, or is shorter, is taken as CSV.
        const QString sniffed =
            up->head.startsWith("PK\x03\x04") ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
        const QString path = up->path + sniffed;
        if (!QFile::rename(up->path, path))
            return answerError(c.res, 500, QStringLiteral("the server has no room for the upload"));
        up->path = path;
        suffix = sniffed;
    }
    // The importer gets a name of the kind plus the suffix, such as "pictures.zip".
    options.fileName = kind + suffix;
    // The body hash makes a retry with the same Idempotency-Key and the same file replay the first
    // report.
    idempotent(c, up->sha256, [&] { runImport(c, up->path, options); });
}

void IntegrationApi::Private::orderStates(Call &c)
{
    // Fails with 404 if the importer does not list order-states among its kinds.
    if (!knownKind(c, kOrderStates))
        return;
    const QString type = mediaType(c.req);
    const bool json = type == u"application/json";
    // No Content-Type or application/octet-stream is read as CSV, like text/csv.
    if (!json && !type.isEmpty() && type != u"text/csv" && type != u"application/octet-stream")
        return answerError(c.res, 415,
                           QStringLiteral("the body is JSON (application/json) or CSV (text/csv)"));
    // JSON is held whole in memory, so its limit is the smaller of 16 MiB and maxBodyBytes. Both
    // forms are stored with .csv, since JSON is rewritten in place.
    std::optional<Upload> up = receive(
        c, json ? std::min(kMaxJsonBytes, limits.maxBodyBytes) : limits.maxBodyBytes, QStringLiteral(".csv"));
    if (!up)
        return;
    exchange::ImportOptions options;
    options.kind = kOrderStates;
    options.fileName = QStringLiteral("order-states.csv");
    // JSON numbers are written with '.', so it is set here; CSV gets a null QChar.
    options.decimal = json ? QChar(u'.') : QChar();
    // The JSON is converted inside the idempotent work, so the hash is of the body as sent and a
    // replay skips the conversion.
    idempotent(c, up->sha256, [&] {
        if (json) {
            QFile file(up->path);
            if (!file.open(QIODevice::ReadOnly))
                return answerError(c.res, 500, QStringLiteral("the upload could not be read back"));
            QString error;
            const QByteArray csv = orderStatesCsv(file.readAll(), &error);
            file.close();
            // Only a failed conversion gives an empty text, because a valid one always has its
            // header row.
            if (csv.isEmpty())
                return answerError(c.res, 400, error);
            // Overwrites the uploaded JSON with the CSV in the same file, which runImport then
            // reads.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(csv) != csv.size())
                return answerError(c.res, 500, QStringLiteral("the server has no room for the upload"));
            file.close();
        }
        runImport(c, up->path, options);
    });
}

void IntegrationApi::Private::orders(Call &c)
{
    HandoverFilter filter;
    const QString fresh = qs(c.req.get_param_value("new")).toLower();
    // Any case of "true" or "1" is accepted, and anything other than false or 0 is refused.
    filter.onlyNew = fresh == u"true" || fresh == u"1";
    if (!fresh.isEmpty() && !filter.onlyNew && fresh != u"false" && fresh != u"0")
        return answerError(c.res, 400, QStringLiteral("new takes true or false"));
    const QString since = qs(c.req.get_param_value("since"));
    // since must be an ISO day such as 2020-01-31; an empty value sets no lower bound.
    if (!since.isEmpty() && !QDate::fromString(since, Qt::ISODate).isValid())
        return answerError(c.res, 400, QStringLiteral("since takes a day as YYYY-MM-DD"));
    filter.since = since;
    filter.limit = kDefaultOrders;
    if (c.req.has_param("limit")) {
        bool ok = false;
        // A text that is not a number, or out of range, gets 400: "0" and "5000" are refused.
        filter.limit = qs(c.req.get_param_value("limit")).toInt(&ok);
        if (!ok || filter.limit < 1 || filter.limit > kMaxOrders)
            return answerError(c.res, 400, QStringLiteral("limit takes 1 to %1").arg(kMaxOrders));
    }
    // No idempotency check here, since reading orders changes nothing.
    c.res.status = 200;
    c.res.set_content(exchange::ordersJson(handoverOrders(db, filter)).toStdString(),
                      "application/json; charset=utf-8");
}

void IntegrationApi::Private::handedOver(Call &c)
{
    bool ok = false;
    // "0", "-3" or "abc" all get 404, like an order that does not exist.
    const qint64 number = qs(c.req.matches[1].str()).toLongLong(&ok);
    if (!ok || number <= 0)
        return answerError(c.res, 404, QStringLiteral("no order %1").arg(qs(c.req.matches[1].str())));
    // Read before the work, so every answer can reach a client that is still sending.
    drain(c); // the body, if any, says nothing
    // A fixed hash, that of the empty body, so a retry with the same key replays whatever body it
    // carries.
    idempotent(c, QCryptographicHash::hash({}, QCryptographicHash::Sha256).toHex(), [&] {
        // False is taken as no such order and answered 404.
        if (!markOrderHandedOver(db, number, QDateTime::currentSecsSinceEpoch(),
                                 QStringLiteral("api:") + c.caller.name))
            return answerError(c.res, 404, QStringLiteral("no order %1").arg(number));
        answerJson(c.res, 200,
                   QJsonObject{{QStringLiteral("order"), number}, {QStringLiteral("handed_over"), true}});
    });
}

IntegrationApi::IntegrationApi(Database &db, ApiLimits limits) : d(std::make_unique<Private>(db, limits)) {}

IntegrationApi::~IntegrationApi() = default;

const ApiLimits &IntegrationApi::limits() const
{
    return d->limits;
}

bool IntegrationApi::isApiPath(const std::string &path)
{
    // Prefix check: "/api/v1/orders" is an API path, "/apix" and "/api" are not.
    return path.rfind("/api/", 0) == 0;
}

// Completes answers that no handler built, such as an unknown route or a body too large for the
// server. A body already set is left as it is.
void IntegrationApi::completeUnrouted(const httplib::Request &req, httplib::Response &res)
{
    if (!res.has_header("Cache-Control"))
        res.set_header("Cache-Control", "no-store");
    if (!res.body.empty())
        return;
    // 404 and 413 get their own messages, and every other status a general one.
    const QString message = res.status == 404   ? QStringLiteral("no such route")
                            : res.status == 413 ? QStringLiteral("the body is too large")
                                                : QStringLiteral("the request was refused");
    answerError(res, res.status, message);
    if (isApiPath(req.path)) // the pages' log has the others
        qCInfo(lcApi).noquote() << qs(req.remote_addr) << "-" << qs(req.method) << qs(req.path) << res.status;
}

void IntegrationApi::registerRoutes(httplib::Server &http)
{
    using Body = Private::Body;
    // Keyed by the route path as written in integrationApiRoutes, so every route there needs its
    // entry here.
    const QHash<QString, Body> bodies{
        {QStringLiteral("/api/v1/import/{kind}"), [this](Private::Call &c) { d->importFile(c); }},
        {QStringLiteral("/api/v1/order-states"), [this](Private::Call &c) { d->orderStates(c); }},
        {QStringLiteral("/api/v1/orders"), [this](Private::Call &c) { d->orders(c); }},
        {QStringLiteral("/api/v1/orders/{number}/handed-over"),
         [this](Private::Call &c) { d->handedOver(c); }},
    };
    for (const ApiRoute &route : integrationApiRoutes()) {
        QString pattern = route.path;
        // Each {name} becomes a capture group: "/api/v1/orders/{number}/handed-over" becomes
        // "/api/v1/orders/([A-Za-z0-9_.-]+)/handed-over".
        pattern.replace(QRegularExpression(QStringLiteral("\\{[a-z_]+\\}")),
                        QStringLiteral("([A-Za-z0-9_.-]+)"));
        const std::string regex = pattern.toStdString();
        const Body body = bodies.value(route.path);
        // In debug builds, stops at a route with no body, naming its path.
        Q_ASSERT_X(body, "IntegrationApi::registerRoutes", qPrintable(route.path));
        // A POST gets httplib's content-reader handler, so the body is not read before serve and
        // the route's checks decide whether it is read at all; a GET is served with no reader.
        if (route.method == u"POST") {
            http.Post(regex, httplib::Server::HandlerWithContentReader(
                                 [this, route, body](const httplib::Request &req, httplib::Response &res,
                                                     const httplib::ContentReader &reader) {
                                     d->serve(route, body, req, res, &reader);
                                 }));
        } else {
            http.Get(regex, httplib::Server::Handler(
                                [this, route, body](const httplib::Request &req, httplib::Response &res) {
                                    d->serve(route, body, req, res, nullptr);
                                }));
        }
    }
}

} // namespace kolvar::server
