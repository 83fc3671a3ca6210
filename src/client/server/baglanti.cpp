/*
 * Opens a server connection with a bounded number of retries and, when asked, shows a final
 * failure on the UI thread. The pause between retries is a replaceable function kept in a static
 * guarded by a mutex.
 */
#include "baglanti.h"

#include <platform/async/background.h>
#include <platform/dialogs/mesajver.h>

#include <QMutex>
#include <QScopeGuard>
#include <QThread>

namespace kolvar {

namespace {

constexpr int kAttempts = 11;
constexpr int kPauseMs = 500;

QMutex pauseLock;
std::function<void(int)> &pauseSlot()
{
    static std::function<void(int)> pause;
    return pause;
}

void pauseFor(int ms)
{
    std::function<void(int)> pause;
    {
        QMutexLocker lock(&pauseLock);
        // The function is copied under the lock and run outside it, so a long pause never holds up
        // setRetryPause.
        pause = pauseSlot();
    }
    if (pause)
        pause(ms);
    else
        QThread::msleep(ulong(ms));
}

} // namespace

void setRetryPause(std::function<void(int ms)> pause)
{
    QMutexLocker lock(&pauseLock);
    pauseSlot() = std::move(pause);
}

bool BaglantiKur(DSConnection *connection, Bildir bildir, QString *reason)
{
    if (!connection)
        return false;
    // Closing first makes every call start from a fresh open, even on a connection left open.
    connection->close();
    QString message = kBaglantiKurulamiyor;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        try {
            connection->open();
            return true;
        } catch (const CertificateError &e) {
            connection->close();
            message = QString::fromUtf8(e.what());
            if (reason)
                *reason = message;
            // Retrying cannot change a certificate that fails to verify, so the loop ends without
            // pausing.
            break;
        } catch (const ConnectionError &) {
            connection->close();
            pauseFor(kPauseMs);
        }
    }
    if (bildir == Bildir::Evet)
        RunOnUiThread([message] { MesajVer(message, 1, {MsgButton::OK}, MsgButton::OK); });
    // Success has already returned inside the loop; here the result is the connection's state
    // after the last close.
    return connection->isOpen();
}

} // namespace kolvar
