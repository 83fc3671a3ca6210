#pragma once

#include <QHash>
#include <QHostAddress>
#include <QMutex>

#include <atomic>

namespace kolvar::server {

// Limits shared by the accepting thread and the I/O loops: how many
// connections one source address may hold open, and how many bytes all
// connections together may keep buffered for frames not yet complete.
class ConnectionLimits
{
public:
    ConnectionLimits(int perAddress, qint64 bufferedBytes);

    // Counts a new connection from peer; false (and nothing counted) when the
    // address already holds its share.
    bool admit(const QHostAddress &peer);
    void release(const QHostAddress &peer);
    int connectionsFrom(const QHostAddress &peer) const;

    // Takes bytes from the shared budget for unread frames; false (and
    // nothing taken) when that would overdraw it.
    bool reserve(qint64 bytes);
    void unreserve(qint64 bytes);
    qint64 reserved() const { return m_reserved.load(); }

    // Connections closed as they were accepted, counted by the I/O loops and
    // reported (and reset) by the front.
    enum Refusal { OverTotal, OverPerAddress };
    void countRefused(Refusal why) { m_refused[why].fetch_add(1, std::memory_order_relaxed); }
    qint64 takeRefused(Refusal why) { return m_refused[why].exchange(0); }

    // IPv4 peers reached over an IPv6 socket count as their IPv4 address.
    static QHostAddress sourceOf(const QHostAddress &peer);

private:
    const int m_perAddress;
    const qint64 m_budget;
    mutable QMutex m_mutex;
    QHash<QHostAddress, int> m_open;
    std::atomic<qint64> m_reserved{0};
    std::atomic<qint64> m_refused[2] = {0, 0};
};

} // namespace kolvar::server
