#include "databasethread.h"

#include "database.h"

#include <QTimer>

namespace kolvar::server {

DatabaseThread::DatabaseThread(const Database &db, const QString &name, int intervalMs,
                               std::function<void()> pass)
    : m_db(db), m_intervalMs(intervalMs), m_pass(std::move(pass))
{
    m_thread.setObjectName(name);
}

DatabaseThread::~DatabaseThread()
{
    stop();
}

void DatabaseThread::start()
{
    auto *timer = new QTimer;
    timer->setInterval(m_intervalMs);
    timer->moveToThread(&m_thread);
    QObject::connect(timer, &QTimer::timeout, timer, [this] { m_pass(); });
    QObject::connect(&m_thread, &QThread::started, timer, qOverload<>(&QTimer::start));
    QObject::connect(&m_thread, &QThread::finished, timer, [this, timer] {
        m_db.closeThreadConnection();
        delete timer;
    });
    m_thread.start();
}

void DatabaseThread::stop()
{
    if (!m_thread.isRunning())
        return;
    m_thread.quit();
    m_thread.wait();
}

} // namespace kolvar::server
