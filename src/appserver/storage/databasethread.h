#pragma once

// A thread of its own that runs a pass every interval until stopped, with a
// database connection of its own that is closed when it stops (the outbox
// and the order hand-over run on one each).

#include <QString>
#include <QThread>

#include <functional>

namespace kolvar::server {

class Database;

class DatabaseThread
{
public:
    DatabaseThread(const Database &db, const QString &name, int intervalMs, std::function<void()> pass);
    ~DatabaseThread(); // stops
    void start();
    // Waits for a pass under way to end.
    void stop();

private:
    const Database &m_db;
    int m_intervalMs;
    std::function<void()> m_pass;
    QThread m_thread;
};

} // namespace kolvar::server
