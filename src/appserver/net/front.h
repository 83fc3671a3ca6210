#pragma once

#include "frontoptions.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>

class QTcpServer;
class QThread;

namespace kolvar::server {

class CallDispatcher;
class ConnectionLimits;
class IoLoop;
class MethodRegistry;
class WorkerPool;

// The server's network front: listens on the calling thread, lets a few I/O
// loop threads accept and serve the connections and runs method bodies on a
// fixed pool of worker threads, so accepting never waits for a method body.
class Front : public QObject
{
    Q_OBJECT
public:
    Front(FrontOptions options, const MethodRegistry &registry, QObject *parent = nullptr);
    ~Front() override;

    bool start(QString *error = nullptr);
    quint16 port() const;
    int openConnections() const { return m_open.load(); }
    const FrontOptions &options() const { return m_options; }

    // Stop accepting, let running calls answer, then end all threads;
    // stopped() follows.
    void stop();

signals:
    void stopped();

private:
    void stopAccepting();
    void loopDrained();
    void finishStop();
    void shutdownThreads();

    FrontOptions m_options;
    std::unique_ptr<CallDispatcher> m_dispatcher;
    std::unique_ptr<ConnectionLimits> m_limits;
    std::unique_ptr<WorkerPool> m_pool;
    QTcpServer *m_listener = nullptr; // binds and listens; the loops accept
    QList<IoLoop *> m_loops;
    QList<QThread *> m_loopThreads;
    std::atomic<int> m_open{0};
    int m_drainedLoops = 0;
    bool m_stopping = false;
    bool m_running = false;
    QTimer m_graceTimer;
    QTimer m_refusedReport;
};

} // namespace kolvar::server
