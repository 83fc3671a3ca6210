/*
 * Keeps a count of open connections per source address in a mutex-guarded hash, and a lock-free
 * byte budget shared by all connections. Each admit must be paired with a release for the same
 * peer. Each reserve must be paired with an unreserve of the same amount.
 */
#include "connectionlimits.h"

namespace kolvar::server {

ConnectionLimits::ConnectionLimits(int perAddress, qint64 bufferedBytes)
    : m_perAddress(perAddress), m_budget(bufferedBytes)
{}

QHostAddress ConnectionLimits::sourceOf(const QHostAddress &peer)
{
    bool ok = false;
    const quint32 v4 = peer.toIPv4Address(&ok);
    // An IPv4-mapped IPv6 address becomes its IPv4 form; any other address is returned unchanged.
    return ok ? QHostAddress(v4) : peer;
}

bool ConnectionLimits::admit(const QHostAddress &peer)
{
    const QHostAddress source = sourceOf(peer);
    QMutexLocker lock(&m_mutex);
    // operator[] inserts a zero entry for a new source. That entry is removed again if the
    // connection is refused, e.g. when perAddress is 0, so refused sources do not accumulate in
    // the hash.
    int &open = m_open[source];
    if (open >= m_perAddress) {
        if (open == 0)
            m_open.remove(source);
        return false;
    }
    ++open;
    return true;
}

void ConnectionLimits::release(const QHostAddress &peer)
{
    const QHostAddress source = sourceOf(peer);
    QMutexLocker lock(&m_mutex);
    auto it = m_open.find(source);
    if (it == m_open.end())
        return;
    // The entry is erased once its count reaches zero, and a release for an unknown source is
    // ignored.
    if (--it.value() <= 0)
        m_open.erase(it);
}

int ConnectionLimits::connectionsFrom(const QHostAddress &peer) const
{
    QMutexLocker lock(&m_mutex);
    return m_open.value(sourceOf(peer));
}

bool ConnectionLimits::reserve(qint64 bytes)
{
    qint64 current = m_reserved.load();
    do {
        // If compare_exchange_weak fails, current is reloaded and the budget check repeats against
        // the new value. As a result, concurrent reservations can never together exceed m_budget.
        if (current + bytes > m_budget)
            return false;
    } while (!m_reserved.compare_exchange_weak(current, current + bytes));
    return true;
}

void ConnectionLimits::unreserve(qint64 bytes)
{
    m_reserved.fetch_sub(bytes);
}

} // namespace kolvar::server
