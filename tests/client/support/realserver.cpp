/*
 * Runs the real server binary as a child process against a SQLite file in m_dir. start runs init
 * and seed-demo, then serve on an unused port, waits until that port accepts connections, and
 * points the client's address list at it. signIn connects a DSConnection and signs in a demo user.
 * db, scalar and exec open a separate SQLite connection to the same file for test queries. stop
 * ends the process, and the destructor also removes the named database connection.
 */
#include "realserver.h"

#include "fakeserver.h"

#include <app/unit1.h>
#include <platform/connection/dsconnection.h>
#include <server/adresler.h>
#include <server/baglanti.h>
#include <server/proxim.h>
#include <transfer/baglantiu.h>

#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>

namespace kolvar::test {

namespace {

// A TCP connect that completes within 200 ms counts as the server listening.
bool listening(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    return s.waitForConnected(200);
}

} // namespace

// A UUID makes the connection name unique, so two RealServer objects never share an entry in Qt's
// process-wide database registry.
RealServer::RealServer()
    : m_connectionName(QStringLiteral("realserver-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{}

RealServer::~RealServer()
{
    stop();
    // database(name, false) fetches the connection without opening it, so it is closed before
    // removeDatabase drops the name.
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

QString RealServer::databasePath() const
{
    return m_dir.filePath(QStringLiteral("kolvar.db"));
}

bool RealServer::run(const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(KOLVAR_SERVER_BIN), args);
    // Waits up to 300000 ms (five minutes). On a timeout, output is left untouched.
    if (!p.waitForFinished(300000))
        return false;
    *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool RealServer::start(QString *error, int stocks, const QStringList &extraServeArgs)
{
    const QString url = QStringLiteral("sqlite://") + databasePath();
    QString out;
    // Short-circuit evaluation means that when init fails, seed-demo never runs and error receives
    // init's output.
    if (!run({QStringLiteral("init"), QStringLiteral("--db"), url}, &out) ||
        !run({QStringLiteral("seed-demo"), QStringLiteral("--db"), url, QStringLiteral("--stocks"),
              QString::number(stocks)},
             &out)) {
        *error = out;
        return false;
    }
    // The port is chosen before serve starts and passed to it; --web-port 0 leaves the web port to
    // the server.
    m_port = FakeServer::unusedPort();
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(QStringLiteral(KOLVAR_SERVER_BIN),
                   QStringList{QStringLiteral("serve"), QStringLiteral("--db"), url, QStringLiteral("--port"),
                               QString::number(m_port), QStringLiteral("--web-port"), QStringLiteral("0")} +
                       extraServeArgs);
    if (!m_server.waitForStarted()) {
        *error = m_server.errorString();
        return false;
    }
    // Polls every 50 ms for up to 30 s, and gives up early if the process stops running.
    QDeadlineTimer deadline(30000);
    while (!listening(m_port)) {
        if (deadline.hasExpired() || m_server.state() != QProcess::Running) {
            *error = QStringLiteral("kolvar-server did not start listening");
            return false;
        }
        QThread::msleep(50);
    }
    setAdresler(
        {QStringLiteral("127.0.0.1"), m_port, QStringLiteral("127.0.0.1:1"), QStringLiteral("127.0.0.1:1")});
    return true;
}

void RealServer::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    // The process is asked to end first and gets 5 s before it is killed, followed by one more 5 s
    // wait.
    if (!m_server.waitForFinished(5000))
        m_server.kill();
    m_server.waitForFinished(5000);
}

bool RealServer::signIn(DSConnection &bagc, TSonucBilgisi &bilgi, const QString &user, QString *error)
{
    bagc.setHostName(QStringLiteral("127.0.0.1"));
    bagc.setPort(m_port);
    if (!BaglantiKur(&bagc, Bildir::Hayir)) {
        *error = QStringLiteral("no connection");
        return false;
    }
    try {
        // The credentials follow a pattern: user "BAYI" signs in to "DEMO-BAYI" with password
        // "1234". A null result or an empty ADI counts as refused.
        TServerMethods1Client proxy(&bagc, false);
        TSonucBilgisi *r = proxy.GirisDogrula(QStringLiteral("DEMO-") + user, user, QStringLiteral("1234"));
        if (!r || r->ADI().isEmpty()) {
            *error = QStringLiteral("sign-in refused for ") + user;
            return false;
        }
        // Copies the result into bilgi, since r is owned elsewhere; the connection is closed only
        // after a successful sign-in.
        bilgi.Kopyala(*r);
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    bilgi.setDisip(QStringLiteral("127.0.0.1"));
    bagc.close();
    return true;
}

bool RealServer::signIn(TForm1 &form, const QString &user, QString *error)
{
    if (!signIn(*form.bagc(), form.sbilgi(), user, error))
        return false;
    form.HesabaUyarla(form.sbilgi().MusteriTipi());
    return true;
}

QSqlDatabase RealServer::db()
{
    if (!QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        d.setDatabaseName(databasePath());
        // The server process writes the same file, so queries wait up to 10000 ms for a lock
        // instead of failing at once.
        d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    }
    QSqlDatabase d = QSqlDatabase::database(m_connectionName);
    return d;
}

QVariant RealServer::scalar(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(db());
    q.prepare(sql);
    for (const QVariant &b : binds)
        q.addBindValue(b);
    // A failed query and an empty result both return an invalid QVariant, so the two cases cannot
    // be told apart.
    if (!q.exec() || !q.next())
        return {};
    return q.value(0);
}

bool RealServer::exec(const QString &sql, const QVariantList &binds, QString *error)
{
    QSqlQuery q(db());
    q.prepare(sql);
    for (const QVariant &b : binds)
        q.addBindValue(b);
    if (q.exec())
        return true;
    // error may be null when the caller only needs the boolean result.
    if (error)
        *error = q.lastError().text();
    return false;
}

} // namespace kolvar::test
