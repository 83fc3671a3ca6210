/*
 * Turns a request frame into a response frame. It decodes the request, runs small requests with
 * inline methods on the I/O thread, and hands the rest to a worker. dispatch looks up the registry
 * body, runs it with a CallContext built from the request, checks the returned values against the
 * method's declared outputs and encodes the answer. Every exception and every mismatch becomes an
 * error response carrying the request id, and each dispatched call writes one log line with its
 * elapsed milliseconds and outcome.
 */
#include "calldispatcher.h"

#include "frontlog.h"

#include <methods/methodregistry.h>

#include <QElapsedTimer>
#include <QThread>

#include <exception>

namespace kolvar::server {

QString notImplementedMessage(const MethodDef &method)
{
    // %1 is filled with the method's catalogue name.
    return QStringLiteral("%1 henüz uygulanmadı").arg(QLatin1StringView(method.name));
}

namespace {

// Error texts from bodies go to the log; keep a runaway one from flooding it.
QString clipped(const QString &text)
{
    constexpr qsizetype limit = 200;
    // For example, a 250-character text is cut to its first 200 characters followed by an
    // ellipsis.
    return text.size() <= limit ? text : text.left(limit) + QStringLiteral("…");
}

// This is the text the client sees for any internal failure; the real cause goes only to the log.
const QString GenericFailure = QStringLiteral("Sunucuda beklenmeyen bir hata oluştu");

// A body that hands back a value of another kind is a server fault; the codec
// would write null in its place and the client would take a broken answer
// for a successful one.
bool fitsKind(ValueKind kind, const WireValue &value)
{
    switch (kind) {
    case ValueKind::String: return std::holds_alternative<QString>(value);
    case ValueKind::Int32:
    case ValueKind::Int64:
        // The integer kinds also accept bool and double values, and Double accepts qint64, so
        // numeric results are not rejected for their alternative alone.
        return std::holds_alternative<qint64>(value) || std::holds_alternative<bool>(value) ||
               std::holds_alternative<double>(value);
    case ValueKind::Double:
        return std::holds_alternative<double>(value) || std::holds_alternative<qint64>(value);
    case ValueKind::Boolean: return std::holds_alternative<bool>(value);
    case ValueKind::Stream: return std::holds_alternative<QByteArray>(value);
    case ValueKind::Object: // null either way
        return std::holds_alternative<std::shared_ptr<TransferObject>>(value) ||
               std::holds_alternative<std::monostate>(value);
    case ValueKind::JsonArray: return std::holds_alternative<QJsonArray>(value);
    case ValueKind::DataPacket:
    case ValueKind::Reader: return std::holds_alternative<Table>(value);
    case ValueKind::None:
    // None and Callback never match, so a method declaring either as an output always fails the
    // check.
    case ValueKind::Callback: return false;
    }
    return false;
}

// Empty when the results match the method's outputs, else what is wrong.
QString checkResults(const MethodDef &method, const QList<WireValue> &results)
{
    // Expected kinds are the out parameters in declaration order, with the result last. dispatch
    // builds its list in this same order.
    QList<ValueKind> kinds;
    for (const ParamDef &p : method.parameters()) {
        if (p.out)
            kinds.append(p.kind);
    }
    if (method.result != ValueKind::None)
        kinds.append(method.result);
    // A count mismatch is reported before any value is compared.
    if (kinds.size() != results.size())
        return QStringLiteral("body returned %1 values, %2 expected").arg(results.size()).arg(kinds.size());
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        if (!fitsKind(kinds[i], results[i]))
            return QStringLiteral("body returned value %1 not of kind %2")
                .arg(i)
                .arg(valueKindName(kinds[i]));
    }
    return {};
}

} // namespace

CallDispatcher::Reply CallDispatcher::handle(QByteArrayView payload, const QHostAddress &peer) const
{
    return handle(decodeRequest(payload), peer);
}

std::optional<CallDispatcher::Early> CallDispatcher::handleEarly(QByteArrayView payload,
                                                                 const QHostAddress &peer) const
{
    // Beyond this the decoding alone would hold up the other connections.
    constexpr qsizetype EarlyLimit = 4096;
    // A large payload, or any configured call delay, returns nullopt so that neither the decoding
    // nor the sleep happens on the I/O thread.
    if (payload.size() > EarlyLimit || m_delayMs > 0)
        return std::nullopt;
    Early early;
    early.decoded = decodeRequest(payload);
    // Only a request that decoded cleanly and whose method the registry marks as inline is
    // answered here. Otherwise the decoded request is kept so the worker does not decode it again.
    if (early.decoded.ok() && m_registry.runsInline(early.decoded.method))
        early.reply = handle(std::move(early.decoded), peer);
    return early;
}

CallDispatcher::Reply CallDispatcher::handle(DecodedRequest decoded, const QHostAddress &peer) const
{
    // The delay blocks the current thread before every call, whether or not the call succeeds.
    if (m_delayMs > 0)
        QThread::msleep(ulong(m_delayMs));
    if (decoded.ok() && decoded.method)
        return {dispatch(*decoded.method, *decoded.request, peer), false};
    const char *name = decoded.method ? decoded.method->name : "-";
    // A malformed frame logs a warning and sets closeAfter, so the connection is dropped. A
    // well-formed but rejected request logs one per-call line and leaves the connection open.
    if (decoded.malformed)
        qCWarning(lcFront).noquote() << "malformed request from" << peer.toString() << ":" << decoded.error;
    else
        qCInfo(lcCall).noquote() << name << peer.toString() << "rejected:" << clipped(decoded.error);
    return {encodeError(decoded.id, QStringLiteral("EServerError"), decoded.error), decoded.malformed};
}

QByteArray CallDispatcher::dispatch(const MethodDef &method, Request &request, const QHostAddress &peer) const
{
    QElapsedTimer clock;
    clock.start();
    auto logCall = [&](const QString &outcome) {
        qCInfo(lcCall).noquote() << method.name << peer.toString()
                                 << QString::number(double(clock.nsecsElapsed()) / 1e6, 'f', 3) +
                                        QStringLiteral("ms")
                                 << outcome;
    };
    auto fail = [&](const QString &errorClass, const QString &message, const QString &logged) {
        logCall(QStringLiteral("error %1: %2").arg(errorClass, clipped(logged)));
        return encodeError(request.id, errorClass, message);
    };

    const MethodBody *body = m_registry.body(&method);
    // A method in the catalogue with no registered body answers with notImplementedMessage.
    if (!body)
        return fail(QStringLiteral("EServerError"), notImplementedMessage(method), QStringLiteral("no body"));

    CallContext context;
    context.method = &method;
    // The session id, key and peer are copied into the context. A body may set newSession, which
    // is then carried back in the response.
    context.session = request.session;
    context.key = request.key;
    context.peer = peer;
    try {
        CallResult result = (*body)(context, request.params);
        Response response;
        response.id = request.id;
        response.session = context.newSession;
        response.results = std::move(result.outs);
        // The result is appended after the outputs only when the method declares one, matching the
        // order checkResults expects.
        if (method.result != ValueKind::None)
            response.results.append(std::move(result.result));
        if (const QString wrong = checkResults(method, response.results); !wrong.isEmpty())
            return fail(QStringLiteral("EServerError"), GenericFailure, wrong);
        QByteArray json = encodeResponse(method, response);
        logCall(QStringLiteral("ok"));
        return json;
    } catch (const MethodError &error) {
        const QString errorClass = QString::fromLatin1(error.errorClass());
        // A MethodError passes its own error class and message through to the client unchanged.
        return fail(errorClass, error.message(), error.message());
    } catch (const std::exception &error) {
        // Any other exception shows the client only GenericFailure, and what() is logged instead.
        return fail(QStringLiteral("EServerError"), GenericFailure, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return fail(QStringLiteral("EServerError"), GenericFailure, QStringLiteral("unknown exception"));
    }
}

} // namespace kolvar::server
