/*
 * Resolves zero thread counts to defaults derived from the host's ideal thread count, and matches
 * peers against the trusted proxy list.
 */
#include "frontoptions.h"

#include <QThread>

namespace kolvar::server {

int FrontOptions::effectiveWorkers() const
{
    // For example, an ideal count of 1 gives 4 workers and an ideal count of 8 gives 16.
    return workers > 0 ? workers : qMax(4, QThread::idealThreadCount() * 2);
}

int FrontOptions::effectiveIoThreads() const
{
    return ioThreads > 0 ? ioThreads : qMax(1, QThread::idealThreadCount());
}

bool FrontOptions::isTrustedProxy(const QHostAddress &peer) const
{
    for (const QHostAddress &proxy : trustedProxies) {
        // TolerantConversion lets an IPv4-mapped IPv6 peer match its IPv4 entry in the list.
        if (peer.isEqual(proxy, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

} // namespace kolvar::server
