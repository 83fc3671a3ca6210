/*
 * Front owns the dispatcher, the connection limits, the worker pool and the I/O loop threads.
 * start binds the listening socket, pauses the server's own accepting and hands the descriptor to
 * every loop. stop drains the loops: they stop accepting and close idle connections, each one
 * signals drained, and the last signal triggers finishStop. If calls outlive the grace period, a
 * timer forces every loop to close all its connections. Teardown always closes the loops first,
 * then stops the pool, then quits and deletes the loop threads.
 */
#include "front.h"

#include "calldispatcher.h"
#include "connectionlimits.h"
#include "frontlog.h"
#include "ioloop.h"
#include "workerpool.h"

#include <QTcpServer>
#include <QThread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace kolvar::server {

Front::Front(FrontOptions options, const MethodRegistry &registry, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_dispatcher(std::make_unique<CallDispatcher>(registry, m_options.callDelayMs)),
      m_limits(
          std::make_unique<ConnectionLimits>(m_options.maxConnectionsPerAddress, m_options.maxBufferedBytes))
{
    // The timer fires once. Closing every connection empties each draining loop, so drained
    // follows even while calls are still running.
    m_graceTimer.setSingleShot(true);
    connect(&m_graceTimer, &QTimer::timeout, this, [this] {
        qCWarning(lcFront) << "calls still running after" << m_options.stopGraceMs
                           << "ms; closing connections";
        for (IoLoop *loop : std::as_const(m_loops))
            QMetaObject::invokeMethod(loop, &IoLoop::closeAll, Qt::QueuedConnection);
    });
    // Once a second, takeRefused reads and resets both counters; only non-zero counts are logged.
    m_refusedReport.setInterval(1000);
    connect(&m_refusedReport, &QTimer::timeout, this, [this] {
        if (const qint64 refused = m_limits->takeRefused(ConnectionLimits::OverTotal))
            qCWarning(lcFront) << "refused" << refused << "connections over the limit of"
                               << m_options.maxConnections;
        if (const qint64 refused = m_limits->takeRefused(ConnectionLimits::OverPerAddress))
            qCWarning(lcFront) << "refused" << refused << "connections over the limit per address of"
                               << m_options.maxConnectionsPerAddress;
    });
}

Front::~Front()
{
    shutdownThreads();
}

bool Front::start(QString *error)
{
    Q_ASSERT(!m_running);
    WorkerPool::Hooks hooks{m_options.onWorkerStart, m_options.onWorkerStop};
    m_pool = std::make_unique<WorkerPool>(m_options.effectiveWorkers(), std::move(hooks));

    m_listener = new QTcpServer(this);
    m_listener->setListenBacklogSize(1024);
    if (!m_listener->listen(m_options.address, m_options.port)) {
        if (error)
            *error = m_listener->errorString();
        // On a listen failure, neither the listener nor the pool is kept, and m_running stays
        // false.
        delete m_listener;
        m_listener = nullptr;
        m_pool.reset();
        return false;
    }

    // The I/O loops accept from the socket themselves, so a connection never
    // passes between threads before its first call.
    m_listener->pauseAccepting();
    const int one = 1;
    ::setsockopt(int(m_listener->socketDescriptor()), IPPROTO_TCP, TCP_NODELAY, &one,
                 sizeof one); // inherited
    // The pool starts before any loop can accept, so a call posted for the very first connection
    // already has workers.
    m_pool->start();
    const int loops = m_options.effectiveIoThreads();
    for (int i = 0; i < loops; ++i) {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("io-%1").arg(i));
        // All loops share m_open and the limits, so maxConnections and the per-address share count
        // across every loop together.
        auto *loop = new IoLoop(m_options, *m_pool, *m_dispatcher, *m_limits, m_open);
        loop->moveToThread(thread);
        connect(loop, &IoLoop::drained, this, &Front::loopDrained, Qt::QueuedConnection);
        thread->start();
        const qintptr listening = m_listener->socketDescriptor();
        // The call is queued so startAccepting runs on the loop's own thread, where its socket
        // notifier has to be created.
        QMetaObject::invokeMethod(
            loop, [loop, listening] { loop->startAccepting(listening); }, Qt::QueuedConnection);
        m_loopThreads.append(thread);
        m_loops.append(loop);
    }
    m_refusedReport.start();
    m_running = true;
    qCInfo(lcFront).noquote() << "listening on port" << port() << (m_options.tls ? "(TLS)" : "(plain TCP)")
                              << "with" << loops << "I/O threads and" << m_pool->threadCount() << "workers";
    return true;
}

quint16 Front::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

void Front::stop()
{
    // A repeated stop, or a stop before start, does nothing.
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    qCInfo(lcFront) << "stopping: no new connections, waiting for running calls";
    stopAccepting();
    // The counter is reset before beginDrain is queued to any loop, so every drained signal is
    // counted.
    m_drainedLoops = 0;
    m_graceTimer.start(m_options.stopGraceMs);
    for (IoLoop *loop : std::as_const(m_loops))
        QMetaObject::invokeMethod(loop, &IoLoop::beginDrain, Qt::QueuedConnection);
}

void Front::stopAccepting()
{
    // Every loop lets go of the listening socket before it closes.
    for (IoLoop *loop : std::as_const(m_loops))
        QMetaObject::invokeMethod(loop, &IoLoop::stopAccepting, Qt::BlockingQueuedConnection);
    if (m_listener)
        m_listener->close();
}

void Front::loopDrained()
{
    // finishStop runs once the number of drained signals equals the number of loops.
    if (++m_drainedLoops == m_loops.size())
        finishStop();
}

void Front::finishStop()
{
    m_graceTimer.stop();
    shutdownThreads();
    qCInfo(lcFront) << "stopped";
    emit stopped();
}

void Front::shutdownThreads()
{
    // This guard makes teardown run only once, so the destructor does nothing after finishStop.
    if (!m_running)
        return;
    m_running = false;
    m_refusedReport.stop();
    stopAccepting();
    // Loops first, so no new calls are queued; then the pool, whose last
    // answers land in the loops' queues and die with them.
    for (IoLoop *loop : std::as_const(m_loops))
        QMetaObject::invokeMethod(loop, &IoLoop::closeAll, Qt::BlockingQueuedConnection);
    // The pool stops only after every loop has closed its connections.
    m_pool->stop();
    for (QThread *thread : std::as_const(m_loopThreads)) {
        thread->quit();
        thread->wait();
    }
    // The loops are deleted only after their threads have ended, so none of them is still running
    // events.
    qDeleteAll(m_loops);
    m_loops.clear();
    qDeleteAll(m_loopThreads);
    m_loopThreads.clear();
}

} // namespace kolvar::server
