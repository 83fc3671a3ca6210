/*
 * Keeps one replaceable error reporter behind a mutex and sends exception texts to it, falling
 * back to a message dialog when none is set. It also runs a function on the UI thread and carries
 * any exception back to the calling thread.
 */
#include "background.h"

#include <platform/dialogs/mesajver.h>

#include <QCoreApplication>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <stdexcept>

namespace kolvar {

namespace {

QMutex reporterLock;
ErrorReporter &reporterSlot()
{
    static ErrorReporter reporter;
    return reporter;
}

void defaultReport(const QString &text)
{
    MesajVer(text, 1, {MsgButton::OK}, MsgButton::OK);
}

} // namespace

void setErrorReporter(ErrorReporter reporter)
{
    QMutexLocker lock(&reporterLock);
    reporterSlot() = std::move(reporter);
}

void reportError(const QString &text)
{
    // The reporter is copied out under the lock and called after the lock is released, so a
    // reporter that calls setErrorReporter does not deadlock on the non-recursive mutex.
    ErrorReporter reporter;
    {
        QMutexLocker lock(&reporterLock);
        reporter = reporterSlot();
    }
    if (reporter)
        reporter(text);
    else
        defaultReport(text);
}

void reportErrors(const std::function<void()> &work)
{
    try {
        work();
    } catch (...) {
        reportError(exceptionText(std::current_exception()));
    }
}

QString exceptionText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? QStringLiteral("Bilinmeyen hata") : text;
    } catch (...) {
        return QStringLiteral("Bilinmeyen hata");
    }
}

namespace detail {

void reportBackgroundError(const std::exception_ptr &error)
{
    reportError(exceptionText(error));
}

} // namespace detail

void RunOnUiThread(const std::function<void()> &proc)
{
    QCoreApplication *app = QCoreApplication::instance();
    // With no application object, or when already on its thread, the procedure runs in place,
    // because blocking on one's own thread would deadlock.
    if (!app || QThread::currentThread() == app->thread()) {
        proc();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                proc();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    // The blocking connection keeps the by-reference capture valid, since this frame waits until
    // the lambda has finished.
    if (error)
        std::rethrow_exception(error);
}

} // namespace kolvar
